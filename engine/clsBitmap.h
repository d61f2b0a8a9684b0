#pragma once

#include "BitmapRecords.h"
#include "PixelBuffer.h"
#include "platform/automation/DifferenceList.h"
#include "platform/automation/DispatchObject.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace engine {

// One raster image in memory: a pixel array in the layout of a bottom-up DIB without
// row padding (channel fastest, then column, then scan line; scan line 1 = bottom
// row), the BITMAPINFO that describes it, and a memory device context.
//
// Coordinates: `iPixel` / column 1 = leftmost; `iScanline` 1 = bottom row. Difference
// lists count rows y from the top, so scan line = Height - y + 1.
class clsBitmap final : public automation::DispatchObject {
public:
    clsBitmap();
    ~clsBitmap() override;
    clsBitmap(const clsBitmap&) = delete;
    clsBitmap& operator=(const clsBitmap&) = delete;

    // --- properties
    int32_t BMPSource() const { return bmpSource_; }
    void setBMPSource(int32_t handle) { bmpSource_ = handle; } // unchecked, as designed
    int32_t ImageDC() const { return imageDC_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Bounds-checked element access; error 9 outside (1..C, 1..Width, 1..Height).
    uint8_t Array3DVal(int16_t i, int16_t iPixel, int16_t iScanline) const;
    void setArray3DVal(int16_t i, int16_t iPixel, int16_t iScanline, uint8_t value);
    BITMAPINFO BMInfo() const { return bmInfo_; }
    uint8_t Array3D() const { return 17; }

    // --- loading
    bool SetBitmap(int32_t NewBitmap, int16_t maxWidth = 0, int16_t maxHeight = 0);
    bool SetBitmap2(const std::string& BitmapName);

    // --- comparison: called on the receiver; blanks it to white and hands back the
    // lists. The lists of the last Compare stay with the receiver as well.
    bool Compare(clsBitmap* BMP, clsBitmap* BaseLineBMP, automation::Variant& AddColor,
                 automation::Variant& RemoveColor, automation::Variant& CompareArrayNew,
                 automation::Variant& CompareArrayBL, int32_t BGColor = 0xFFFFFF);

    // --- engine-side access for the fast paths (no bounds checks)
    bool isLoaded() const { return channels_ != 0; }
    int channels() const { return channels_; } // 0 = empty, 3 or 4
    size_t rowBytes() const { return static_cast<size_t>(width_) * static_cast<size_t>(channels_); }
    uint8_t* bits() { return pixels_.data(); }
    const uint8_t* bits() const { return pixels_.data(); }
    // Scan line `s`, 1 = bottom row.
    std::span<uint8_t> row(int32_t s) { return {pixels_.data() + (s - 1) * rowBytes(), rowBytes()}; }
    std::span<const uint8_t> row(int32_t s) const { return {pixels_.data() + (s - 1) * rowBytes(), rowBytes()}; }
    const std::shared_ptr<const automation::DifferenceList>& lastAdditions() const { return lastAdditions_; }
    const std::shared_ptr<const automation::DifferenceList>& lastRemovals() const { return lastRemovals_; }

    // --- automation
    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    size_t elementIndex(int16_t i, int16_t iPixel, int16_t iScanline) const;
    void releaseHandles();

    int32_t bmpSource_ = 0;
    int32_t imageDC_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int channels_ = 0;
    PixelBuffer pixels_;
    BITMAPINFO bmInfo_{};
    std::shared_ptr<const automation::DifferenceList> lastAdditions_;
    std::shared_ptr<const automation::DifferenceList> lastRemovals_;
};

// Puts "Tavrello.clsBitmap" into the class registry.
void registerEngineClasses();

} // namespace engine
