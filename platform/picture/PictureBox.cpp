/*
 * Supplies the automation side of a picture box: it turns calls by number into calls of the
 * virtual members that each kind of box implements. A call is checked against the shared dispatch
 * table first, then property writes and everything else take separate paths. Arguments are
 * converted from Variant here and results wrapped again, so implementers handle plain types only.
 * The box's state is reached only through those members.
 */
#include "PictureBox.h"

#include "platform/automation/AutomationError.h"

namespace picture {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {
namespace id {
constexpr int32_t Picture = 0; // the default member, as for the toolkit's box
constexpr int32_t ScaleX = 1;
constexpr int32_t ScaleY = 2;
constexpr int32_t Width = 3;
constexpr int32_t Height = 4;
constexpr int32_t hDC = 5;
constexpr int32_t Refresh = 6;
constexpr int32_t Image = 7;
} // namespace id

// HIMETRIC, units of 0.01 mm, has no constant in the class; here it is the default source scale.
constexpr int16_t kHimetric = 8;

// An argument left out at the end and one passed as Empty both count as not given, so a caller can
// skip the source scale and still name the target.
int16_t optionalScale(const std::vector<Variant>& args, size_t i, int16_t fallback) {
    return i < args.size() && !args[i].isEmpty() ? args[i].toInt16() : fallback;
}

// Empty becomes a fresh empty picture, so setPicture() gets an object to clear the box with and no
// null pointer. An object of another class fails the cast and raises the type mismatch.
std::shared_ptr<picture::Picture> pictureArgument(const Variant& v) {
    if (v.isEmpty())
        return std::make_shared<picture::Picture>();
    auto picture = std::dynamic_pointer_cast<picture::Picture>(v.object());
    if (!picture)
        throw AutomationError(err::TypeMismatch, "Type mismatch: a Picture object was expected");
    return picture;
}
} // namespace

const automation::DispatchTable& PictureBox::Table() {
    using namespace automation::member;
    static const automation::DispatchTable table("PictureBox", {
                                                                   {"Picture", id::Picture, Get | Put, 0, 0},
                                                                   {"ScaleX", id::ScaleX, Call, 3, 2},
                                                                   {"ScaleY", id::ScaleY, Call, 3, 2},
                                                                   {"Width", id::Width, Get | Put, 0, 0},
                                                                   {"Height", id::Height, Get | Put, 0, 0},
                                                                   {"hDC", id::hDC, Get, 0, 0},
                                                                   {"Refresh", id::Refresh, Call, 0, 0},
                                                                   {"Image", id::Image, Get, 0, 0},
                                                               });
    return table;
}

Variant PictureBox::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    const automation::DispatchMember* m = &Table().require(dispid, kind);
    // Writes are split off first because Picture, Width and Height use the same id for reading and
    // writing.
    if (kind == InvokeKind::PropertyPut) {
        automation::checkPutArguments(*m, args);
        // Picture is the one writable member left for the last branch; another writable member in
        // the table needs its own test here, or its value would be taken for a picture.
        if (dispid == id::Width)
            setWidth(args[0].toDouble());
        else if (dispid == id::Height)
            setHeight(args[0].toDouble());
        else
            setPicture(pictureArgument(args[0]));
        return {};
    }
    automation::checkArgumentCount(*m, args);
    switch (dispid) {
    case id::Picture:
        return Variant::fromObject(Picture());
    case id::ScaleX:
    case id::ScaleY: {
        // The toolkit's defaults: from HIMETRIC to the box's own scale, pixels here.
        const double v = args[0].toDouble();
        const int16_t from = optionalScale(args, 1, kHimetric);
        const int16_t to = optionalScale(args, 2, ScalePixels);
        return Variant::fromDouble(dispid == id::ScaleX ? ScaleX(v, from, to) : ScaleY(v, from, to));
    }
    case id::Width:
        return Variant::fromDouble(Width());
    case id::Height:
        return Variant::fromDouble(Height());
    case id::hDC:
        return Variant::fromInt32(static_cast<int32_t>(hDC()));
    case id::Refresh:
        Refresh();
        return {};
    // Image is the only id of the table not handled above.
    default:
        return Variant::fromObject(Image());
    }
}

} // namespace picture
