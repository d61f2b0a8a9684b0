/*
 * Forwards picture box operations to whatever object it was given. The constructors settle the
 * route once: if native_ is set, methods call the box directly, otherwise they go through call,
 * which invokes the member by name and converts arguments and results through Variant.
 */
#include "PictureBoxCalls.h"

#include "platform/automation/AutomationError.h"

namespace engine {

using automation::InvokeKind;
using automation::Variant;

PictureBoxCalls::PictureBoxCalls(const Variant& box) : object_(box.object()) {
    if (!object_)
        throw automation::AutomationError(automation::err::ObjectNotSet,
                                          "Object variable not set: the picture box variant holds Nothing");
    // Null for an object of another kind, which selects the route by name. native_ owns nothing;
    // object_ keeps the box alive for it.
    native_ = dynamic_cast<picture::PictureBox*>(object_.get());
}

PictureBoxCalls::PictureBoxCalls(std::shared_ptr<picture::PictureBox> box)
    : native_(box.get()), object_(std::move(box)) {}

Variant PictureBoxCalls::call(const char* member, InvokeKind kind, std::vector<Variant> args) {
    return object_->invokeByName(member, kind, args);
}

double PictureBoxCalls::ScaleX(double width, int16_t fromScale, int16_t toScale) {
    if (native_)
        return native_->ScaleX(width, fromScale, toScale);
    // The arguments are positional and must keep the order of the direct call; the result is
    // converted to double, whatever numeric type the object returns.
    return call("ScaleX", InvokeKind::Method,
                {Variant::fromDouble(width), Variant::fromInt16(fromScale), Variant::fromInt16(toScale)})
        .toDouble();
}

double PictureBoxCalls::ScaleY(double height, int16_t fromScale, int16_t toScale) {
    if (native_)
        return native_->ScaleY(height, fromScale, toScale);
    return call("ScaleY", InvokeKind::Method,
                {Variant::fromDouble(height), Variant::fromInt16(fromScale), Variant::fromInt16(toScale)})
        .toDouble();
}

void PictureBoxCalls::setWidth(double twips) {
    if (native_)
        return native_->setWidth(twips);
    call("Width", InvokeKind::PropertyPut, {Variant::fromDouble(twips)});
}

void PictureBoxCalls::setHeight(double twips) {
    if (native_)
        return native_->setHeight(twips);
    call("Height", InvokeKind::PropertyPut, {Variant::fromDouble(twips)});
}

uint32_t PictureBoxCalls::hDC() {
    if (native_)
        return native_->hDC();
    // The handle travels as a signed 32-bit value; the cast restores the bits, so -1 becomes
    // 0xFFFFFFFF.
    return static_cast<uint32_t>(call("hDC", InvokeKind::PropertyGet, {}).toInt32());
}

void PictureBoxCalls::Refresh() {
    if (native_)
        return native_->Refresh();
    call("Refresh", InvokeKind::Method, {});
}

void PictureBoxCalls::Image() {
    if (native_)
        return (void)native_->Image();
    // The result is dropped, but an error raised by the object still reaches the caller.
    call("Image", InvokeKind::PropertyGet, {});
}

void PictureBoxCalls::setPicture(std::shared_ptr<picture::Picture> picture) {
    if (native_)
        return native_->setPicture(std::move(picture));
    call("Picture", InvokeKind::PropertyPut, {Variant::fromObject(std::move(picture))});
}

} // namespace engine
