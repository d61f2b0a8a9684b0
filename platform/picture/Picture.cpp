/*
 * Answers late-bound reads of a bitmap picture: its handle, its kind and its size. A call is
 * checked against one dispatch table shared by the whole class, then answered from the handle.
 * Sizes are asked of the GDI layer at each read and converted on the way out, so none is cached
 * here. An owned bitmap is deleted together with the object.
 */
#include "Picture.h"

#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"

namespace picture {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {
namespace id {
constexpr int32_t Handle = 0; // the default member
constexpr int32_t Type = 3;
constexpr int32_t Width = 4;
constexpr int32_t Height = 5;
} // namespace id

// Picture sizes travel in HIMETRIC (0.01 mm) as automation pictures report them;
// pixels are taken at 96 per inch.
int32_t himetric(int32_t pixels) {
    // Adding 48, half the divisor, rounds to the nearest unit: 2 pixels give (5080 + 48) / 96 =
    // 53, where plain division gives 52. The product is 64-bit because 2540 times a large pixel
    // count doesn't fit 32 bits.
    return static_cast<int32_t>((int64_t(pixels) * 2540 + 48) / 96);
}
} // namespace

Picture::~Picture() {
    if (owned_)
        gdi::DeleteObject(handle_);
}

int32_t Picture::pixelWidth() const {
    return gdi::BitmapPixels(handle_).width;
}
int32_t Picture::pixelHeight() const {
    return gdi::BitmapPixels(handle_).height;
}

const automation::DispatchTable& Picture::Table() {
    using namespace automation::member;
    static const automation::DispatchTable table("Picture", {
                                                                {"Handle", id::Handle, Get, 0, 0},
                                                                {"Type", id::Type, Get, 0, 0},
                                                                {"Width", id::Width, Get, 0, 0},
                                                                {"Height", id::Height, Get, 0, 0},
                                                            });
    return table;
}

Variant Picture::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    const automation::DispatchMember* m = &Table().require(dispid, kind);
    automation::checkArgumentCount(*m, args);
    switch (dispid) {
    case id::Handle:
        return Variant::fromInt32(static_cast<int32_t>(handle_));
    case id::Type:
        return Variant::fromInt16(Type());
    case id::Width:
        return Variant::fromInt32(himetric(pixelWidth()));
    // With the table's other three members handled above, this is Height.
    default:
        return Variant::fromInt32(himetric(pixelHeight()));
    }
}

} // namespace picture
