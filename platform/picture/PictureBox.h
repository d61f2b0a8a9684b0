#pragma once

#include "Picture.h"
#include "platform/automation/DispatchObject.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>

namespace picture {

// The picture-box control as the image engine uses it: unit conversion, outer size in
// twips, a device context whose drawing lands in a persistent picture (AutoRedraw),
// and the persistent (`Image`) and displayed (`Picture`) pictures.
//
// Implemented headless by HeadlessPictureBox and by the viewer's panes with the
// toolkit. Implementers write the virtual members only; the automation members
// (dispatch table and late-bound calls) are provided here, so a box also travels in
// a Variant and answers calls by name.
class PictureBox : public automation::DispatchObject {
public:
    // Scale modes of ScaleX / ScaleY.
    static constexpr int16_t ScaleTwips = 1;
    static constexpr int16_t ScalePoints = 2;
    static constexpr int16_t ScalePixels = 3;
    static constexpr int16_t ScaleInches = 5;
    static constexpr int16_t ScaleMillimeters = 6;
    static constexpr int16_t ScaleCentimeters = 7;

    // Converts a horizontal / vertical length between scale modes (3 pixels, 1 twips).
    virtual double ScaleX(double width, int16_t fromScale, int16_t toScale) const = 0;
    virtual double ScaleY(double height, int16_t fromScale, int16_t toScale) const = 0;

    // Outer size in twips, border included. Setting it resizes the persistent picture
    // to the inner size; what was drawn keeps its place at the top-left.
    virtual double Width() const = 0;
    virtual void setWidth(double twips) = 0;
    virtual double Height() const = 0;
    virtual void setHeight(double twips) = 0;

    // The device context that draws into the persistent picture; stays the same
    // handle for the box's life, whatever its size.
    virtual gdi::HDC hDC() const = 0;
    // Shows what was drawn into the persistent picture.
    virtual void Refresh() = 0;

    // The persistent picture: a picture that shows the box's own bitmap and does not
    // own it. Valid while the box lives and keeps its size.
    virtual std::shared_ptr<picture::Picture> Image() const = 0;
    // The displayed picture. Setting it clears the persistent picture to the back
    // colour and draws the new picture at the top-left; an empty picture clears it.
    virtual std::shared_ptr<picture::Picture> Picture() const = 0;
    virtual void setPicture(std::shared_ptr<picture::Picture> picture) = 0;

    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;
};

} // namespace picture
