#pragma once

#include "platform/automation/DispatchObject.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>

namespace picture {

// A picture object as picture boxes hand it out and take it: a bitmap handle and
// whether the picture owns it. An owning picture deletes its bitmap when the last
// reference goes; a picture that only shows a box's persistent image does not.
// An empty picture (handle 0, Type 0) is what clears a box.
class Picture final : public automation::DispatchObject {
public:
    static constexpr int16_t TypeNone = 0;
    static constexpr int16_t TypeBitmap = 1;

    Picture() = default; // the empty picture
    Picture(gdi::HBITMAP bitmap, bool owned) : handle_(bitmap), owned_(owned) {}
    ~Picture() override;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    gdi::HBITMAP Handle() const { return handle_; }
    int16_t Type() const { return handle_ != 0 ? TypeBitmap : TypeNone; }
    bool ownsHandle() const { return owned_; }
    // Bitmap size in pixels; 0 x 0 for the empty picture.
    int32_t pixelWidth() const;
    int32_t pixelHeight() const;

    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    gdi::HBITMAP handle_ = 0;
    bool owned_ = false;
};

} // namespace picture
