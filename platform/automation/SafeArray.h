#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace automation {

class Variant;

// The automation view of a two-dimensional array: bounds per dimension and element
// access by index. Concrete arrays may store their elements in any compact form.
class SafeArray2D {
public:
    virtual ~SafeArray2D() = default;

    virtual int32_t lowerBound(int dimension) const = 0; // dimension 1 or 2
    virtual int32_t upperBound(int dimension) const = 0;
    // Throws AutomationError 9 outside the bounds.
    virtual Variant element(int32_t i, int32_t j) const = 0;
};

// A plain array of variants, as automation clients build them.
class VariantArray2D final : public SafeArray2D {
public:
    VariantArray2D(int32_t lower1, int32_t upper1, int32_t lower2, int32_t upper2);
    ~VariantArray2D() override; // out of line: Variant is incomplete here

    int32_t lowerBound(int dimension) const override;
    int32_t upperBound(int dimension) const override;
    Variant element(int32_t i, int32_t j) const override;
    void setElement(int32_t i, int32_t j, const Variant& value);

private:
    size_t indexOf(int32_t i, int32_t j) const;

    int32_t lower_[2];
    int32_t upper_[2];
    std::vector<Variant> elements_;
};

} // namespace automation
