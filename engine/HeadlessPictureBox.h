#pragma once

#include "platform/picture/PictureBox.h"

#include <cstdint>

namespace engine {

// A picture box without a window: a memory device context with a persistent bitmap,
// pixel scale mode, AutoRedraw on, white back colour. The scratch box of the engine
// and the box that headless runs and tests save through.
class HeadlessPictureBox final : public picture::PictureBox {
public:
    // `twipsPerPixel` 15 is a 96-dpi screen; `borderPixels` is the width of the
    // border on each side (0 = borderless).
    explicit HeadlessPictureBox(int32_t widthPx = 1, int32_t heightPx = 1, double twipsPerPixel = 15.0,
                                int32_t borderPixels = 0);
    ~HeadlessPictureBox() override;
    HeadlessPictureBox(const HeadlessPictureBox&) = delete;
    HeadlessPictureBox& operator=(const HeadlessPictureBox&) = delete;

    double ScaleX(double width, int16_t fromScale, int16_t toScale) const override;
    double ScaleY(double height, int16_t fromScale, int16_t toScale) const override;
    double Width() const override { return outerWidthPx_ * twipsPerPixel_; }
    void setWidth(double twips) override;
    double Height() const override { return outerHeightPx_ * twipsPerPixel_; }
    void setHeight(double twips) override;
    gdi::HDC hDC() const override { return dc_; }
    void Refresh() override { ++refreshCount_; }
    std::shared_ptr<picture::Picture> Image() const override;
    std::shared_ptr<picture::Picture> Picture() const override { return picture_; }
    void setPicture(std::shared_ptr<picture::Picture> picture) override;

    // The inner (drawable) size in pixels, and how often Refresh was called.
    int32_t innerWidthPx() const { return innerWidthPx_; }
    int32_t innerHeightPx() const { return innerHeightPx_; }
    int refreshCount() const { return refreshCount_; }

private:
    void resize(int32_t outerWidthPx, int32_t outerHeightPx);
    void clear();

    double twipsPerPixel_;
    int32_t borderPx_;
    int32_t outerWidthPx_ = 0;
    int32_t outerHeightPx_ = 0;
    int32_t innerWidthPx_ = 0;
    int32_t innerHeightPx_ = 0;
    gdi::HDC dc_ = 0;
    gdi::HBITMAP image_ = 0; // 0 while the inner size is empty
    gdi::HGDIOBJ stock_ = 0; // the DC's initial bitmap
    std::shared_ptr<picture::Picture> picture_;
    int refreshCount_ = 0;
};

} // namespace engine
