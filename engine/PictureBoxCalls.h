#pragma once

#include "platform/automation/Variant.h"
#include "platform/picture/PictureBox.h"

#include <memory>

namespace engine {

// The members of a picture box as the engine calls them on "a variant holding a
// picture box". A box of this engine's kind is called directly; any other object is
// called by member name, so it fails with 438 at the first member it lacks. A
// variant that holds no object fails with 13 at construction.
class PictureBoxCalls {
public:
    explicit PictureBoxCalls(const automation::Variant& box);
    explicit PictureBoxCalls(std::shared_ptr<picture::PictureBox> box);

    double ScaleX(double width, int16_t fromScale, int16_t toScale);
    double ScaleY(double height, int16_t fromScale, int16_t toScale);
    void setWidth(double twips);
    void setHeight(double twips);
    uint32_t hDC();
    void Refresh();
    // The persistent picture; the result images do not read it (they write the
    // array), but asking for it keeps the box's contract: a box without it fails.
    void Image();
    void setPicture(std::shared_ptr<picture::Picture> picture);

private:
    automation::Variant call(const char* member, automation::InvokeKind kind, std::vector<automation::Variant> args);

    // native_ first: a box given as a PictureBox is both, and its pointer is taken
    // before the box is moved into object_.
    picture::PictureBox* native_ = nullptr;
    std::shared_ptr<automation::DispatchObject> object_;
};

} // namespace engine
