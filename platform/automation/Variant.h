#pragma once

#include "SafeArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace automation {

class DispatchObject;

enum class VarType { Empty, Byte, Int16, Int32, Double, Bool, String, Array, Object };

// An automation variant. Booleans are kept as bool and reported as -1 / 0 where an
// integer is asked for, as automation does. Arrays and objects are shared, not copied.
class Variant {
public:
    Variant() = default;
    static Variant fromByte(uint8_t v) {
        Variant r;
        r.value_ = v;
        return r;
    }
    static Variant fromInt16(int16_t v) {
        Variant r;
        r.value_ = v;
        return r;
    }
    static Variant fromInt32(int32_t v) {
        Variant r;
        r.value_ = v;
        return r;
    }
    static Variant fromDouble(double v) {
        Variant r;
        r.value_ = v;
        return r;
    }
    static Variant fromBool(bool v) {
        Variant r;
        r.value_ = v;
        return r;
    }
    static Variant fromString(std::string v) {
        Variant r;
        r.value_ = std::move(v);
        return r;
    }
    static Variant fromArray(std::shared_ptr<const SafeArray2D> a) {
        Variant r;
        r.value_ = std::move(a);
        return r;
    }
    static Variant fromObject(std::shared_ptr<DispatchObject> o) {
        Variant r;
        r.value_ = std::move(o);
        return r;
    }

    VarType type() const { return static_cast<VarType>(value_.index()); }
    bool isEmpty() const { return type() == VarType::Empty; }

    // Conversions as automation coerces: numbers among themselves (doubles rounded to
    // the nearest integer, halves to even), numeric strings to numbers; anything else
    // fails with type mismatch (13), a value out of the target's range with overflow (6).
    int16_t toInt16() const;
    int32_t toInt32() const;
    double toDouble() const;
    bool toBool() const;
    std::string toString() const;

    // The array or object held; type mismatch (13) for anything else.
    const std::shared_ptr<const SafeArray2D>& array() const;
    const std::shared_ptr<DispatchObject>& object() const;

    bool operator==(const Variant& other) const;

private:
    std::variant<std::monostate, uint8_t, int16_t, int32_t, double, bool, std::string,
                 std::shared_ptr<const SafeArray2D>, std::shared_ptr<DispatchObject>>
        value_;
};

// Rounds to the nearest integer, halves to the even neighbour, as automation does
// when it turns a floating-point value into an integer. Overflow (6) outside int32.
int32_t roundToInt32(double v);
// Rounds down, as Basic's Int does, into a 32-bit integer; overflow (6) outside it.
int32_t floorToInt32(double v);

} // namespace automation
