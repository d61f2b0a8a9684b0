#include "Variant.h"

#include "AutomationError.h"
#include "DispatchObject.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace automation {

namespace {

[[noreturn]] void typeMismatch(const char* target) {
    throw AutomationError(err::TypeMismatch, std::string("Type mismatch: the value cannot be converted to ") + target);
}

[[noreturn]] void overflow(const char* target) {
    throw AutomationError(err::Overflow, std::string("Overflow: the value does not fit into ") + target);
}

// Skips spaces and tabs at both ends, then requires the rest to be one number: " 12.5 " gives
// 12.5, while "12x" and blank text are type mismatches. from_chars ignores the locale, so the
// decimal separator is the point everywhere.
double parseNumber(const std::string& s, const char* target) {
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    if (b == std::string::npos)
        typeMismatch(target);
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data() + b, s.data() + e + 1, v);
    if (ec != std::errc() || ptr != s.data() + e + 1)
        typeMismatch(target);
    return v;
}

} // namespace

int32_t roundToInt32(double v) {
    // NaN has to be caught here: it compares false with both limits below and would reach the
    // cast, which is undefined for it.
    if (!std::isfinite(v))
        overflow("a 32-bit integer");
    double r = std::nearbyint(v); // the default rounding mode rounds halves to even
    // The range is tested after rounding: 2147483647.4 becomes 2147483647 and fits, 2147483647.5
    // goes to the even 2147483648 and overflows.
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        overflow("a 32-bit integer");
    return static_cast<int32_t>(r);
}

int32_t floorToInt32(double v) {
    const double f = std::floor(v);
    // Written as a negated "inside the range" so that NaN, which fails both comparisons, also ends
    // in overflow. Flooring takes -0.5 to -1.
    if (!(f >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          f <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        overflow("a 32-bit integer");
    return static_cast<int32_t>(f);
}

int32_t Variant::toInt32() const {
    switch (type()) {
    case VarType::Empty:
        return 0;
    case VarType::Byte:
        return std::get<uint8_t>(value_);
    case VarType::Int16:
        return std::get<int16_t>(value_);
    case VarType::Int32:
        return std::get<int32_t>(value_);
    case VarType::Double:
        return roundToInt32(std::get<double>(value_));
    case VarType::Bool:
        return std::get<bool>(value_) ? -1 : 0;
    case VarType::String:
        return roundToInt32(parseNumber(std::get<std::string>(value_), "a 32-bit integer"));
    default:
        typeMismatch("a 32-bit integer");
    }
}

int16_t Variant::toInt16() const {
    int32_t v = toInt32();
    // Fractions are already rounded by toInt32, so 32767.4 fits and 32767.5 overflows.
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        overflow("a 16-bit integer");
    return static_cast<int16_t>(v);
}

double Variant::toDouble() const {
    switch (type()) {
    case VarType::Double:
        return std::get<double>(value_);
    case VarType::String:
        return parseNumber(std::get<std::string>(value_), "a number");
    case VarType::Array:
    case VarType::Object:
        typeMismatch("a number");
    default:
        // Empty, the integer types and Bool arrive here; an int32 fits a double exactly, and True
        // becomes -1.
        return toInt32();
    }
}

bool Variant::toBool() const {
    if (type() == VarType::Bool)
        return std::get<bool>(value_);
    return toDouble() != 0.0;
}

std::string Variant::toString() const {
    switch (type()) {
    case VarType::Empty:
        return {};
    case VarType::String:
        return std::get<std::string>(value_);
    case VarType::Bool:
        return std::get<bool>(value_) ? "True" : "False";
    case VarType::Double: {
        char buf[64];
        // Gives the shortest text that reads back as the same double, 0.1 as "0.1". That always
        // fits 64 characters, so ec needs no check.
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(value_));
        return {buf, ptr};
    }
    case VarType::Array:
    case VarType::Object:
        typeMismatch("a string");
    default:
        return std::to_string(toInt32());
    }
}

const std::shared_ptr<const SafeArray2D>& Variant::array() const {
    if (type() != VarType::Array)
        typeMismatch("an array");
    return std::get<std::shared_ptr<const SafeArray2D>>(value_);
}

const std::shared_ptr<DispatchObject>& Variant::object() const {
    if (type() != VarType::Object)
        typeMismatch("an object");
    return std::get<std::shared_ptr<DispatchObject>>(value_);
}

bool Variant::operator==(const Variant& other) const {
    // The held types must match as well as the values: an Int32 1 does not equal a Double 1.0.
    // Arrays and objects are equal only when both sides share the same pointer.
    return value_ == other.value_;
}

} // namespace automation
