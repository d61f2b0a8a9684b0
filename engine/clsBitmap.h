#pragma once

#include "BitmapRecords.h"
#include "BmpReader.h"
#include "PixelBuffer.h"
#include "platform/automation/DifferenceList.h"
#include "platform/automation/DispatchObject.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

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
    // What SetBitmap2 of the file `source` was loaded from leaves, without reading the
    // file again: a copy of its array and header, a device context of its own. Error 9
    // when `source` holds no pixels, error 7 when the copy can't be had; a failure
    // leaves the object as it was.
    void loadCopyOf(const clsBitmap& source);
    // Engine-side: takes a picture already in memory (3 bytes a pixel as SetBitmap2 takes a
    // file's, or 4 as SetBitmap keeps a handle's; bottom row first, unpadded), its header as
    // the file's would be.
    void adoptPicture(LoadedBmp picture);

    // --- comparison: called on the receiver; blanks it to white and hands back the
    // lists. The lists of the last Compare stay with the receiver as well.
    bool Compare(clsBitmap* BMP, clsBitmap* BaseLineBMP, automation::Variant& AddColor,
                 automation::Variant& RemoveColor, automation::Variant& CompareArrayNew,
                 automation::Variant& CompareArrayBL, int32_t BGColor = 0xFFFFFF);

    // --- overlays: paint the listed pixels in a colour (bits 24-31 ignored), then
    // copy the array into the bitmap. Every entry is checked before any is painted.
    bool Overlay(int32_t colorOriginal, int32_t colorRevised);
    bool OverlayAdded(int32_t colorRevised, const automation::Variant& CompareArrayNew);
    bool OverlayRemoved(int32_t colorOriginal, const automation::Variant& CompareArrayBL);

    // --- scaled display, each one StretchDIBits straight from the array. Source
    // rectangles are in bitmap pixels from the bottom-left corner; destinations start
    // at (0, 0) of the device context, in its pixels from the top-left.
    void ZoomBitmap(const automation::Variant& PixBox, int32_t ULX, int32_t ULY, int32_t LRX, int32_t LRY);
    void ZoomBitmap2(int32_t DestWidth, int32_t DestHeight, int32_t ULX, int32_t ULY, int32_t LRX, int32_t LRY);
    void DisplayImage(const automation::Variant& DestDC);
    void DisplayImage2(const automation::Variant& DestDC, const automation::Variant& DestWidth,
                       const automation::Variant& DestHeight, automation::Variant& ZoomFactor);
    void DisplayZoomedImage(const automation::Variant& DestDC, const automation::Variant& DestWidth,
                            const automation::Variant& DestHeight, const automation::Variant& ULX,
                            const automation::Variant& ULY, const automation::Variant& SrcWidth,
                            const automation::Variant& SrcHeight);

    // --- result images: files hold the whole image as a 24-bit bottom-up BMP, written
    // to a temporary file beside the target and renamed over it.
    void CreateCBF(const std::string& sFileNameBMP, const std::string& sFileNameCBF);
    void CreateGIF(const std::string& sFileNameBMP, const std::string& sFileNameGIF);
    void CreateBMP(const automation::Variant& PixBox, const std::string& sFileNameDiffBMP);
    void SaveCompare(const std::string& CompareFileName, const automation::Variant& PixBox);
    void LoadPicWithImage(const automation::Variant& PixBox);
    // The file CreateBMP writes, straight from the array, with no picture box: for a
    // save that nobody watches. Error 9 when the object holds no pixels.
    void writeBmpFromArray(const std::string& path) const;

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
    // Overlay.cpp: paints already checked entries and updates the bitmap.
    void paintEntries(const std::vector<automation::DifferenceEntry>& entries, int32_t color);
    void updateBitmapFromArray();
    // ResultImages.cpp
    void convertThroughScratchBox(const std::string& bmpPath, const std::string& outPath, const char* method);
    std::shared_ptr<clsBitmap> copyOfArray() const;
    // Display.cpp: one stretch from the array; error 9 when the object is empty.
    void stretchFromArray(uint32_t destDC, int32_t destWidth, int32_t destHeight, int32_t xSrc, int32_t ySrc,
                          int32_t srcWidth, int32_t srcHeight) const;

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

// Puts "Tavrello.clsBitmap" and the converter "corvaneClasses.clsGrfConvert" into the
// class registry.
void registerEngineClasses();

} // namespace engine
