#include "clsBitmap.h"

#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>

namespace engine {

using automation::AutomationError;
using automation::DifferenceEntry;
using automation::DifferenceList;
using automation::Variant;
namespace err = automation::err;

namespace {

// The entries of a difference list variant. A list made by Compare is read in place;
// an array built by a client is read element by element, (k, 1) = x and (k, 2) = y
// for k = 1 to its upper bound. A variant without an array is a type mismatch.
struct ListEntries {
    const std::vector<DifferenceEntry>* entries = nullptr;
    std::vector<DifferenceEntry> converted;

    explicit ListEntries(const Variant& list) {
        const std::shared_ptr<const automation::SafeArray2D>& array = list.array();
        if (!array)
            throw AutomationError(err::TypeMismatch, "Type mismatch: the difference list holds no array");
        if (const auto* own = dynamic_cast<const DifferenceList*>(array.get())) {
            entries = &own->entries();
            return;
        }
        const int32_t n = array->upperBound(1);
        converted.reserve(n > 0 ? static_cast<size_t>(n) : 0);
        for (int32_t k = 1; k <= n; ++k)
            converted.push_back({array->element(k, 1).toInt16(), array->element(k, 2).toInt16()});
        entries = &converted;
    }
};

// Fails with 9 at the first entry outside the image, before anything is painted, so
// that a list from a receiver of another size leaves the image untouched.
void checkEntries(const std::vector<DifferenceEntry>& entries, int32_t width, int32_t height, const char* list) {
    // One branch-free pass finds whether any entry is out; only then is it looked for.
    int32_t minX = INT16_MAX, maxX = INT16_MIN, minY = INT16_MAX, maxY = INT16_MIN;
    for (const DifferenceEntry& e : entries) {
        minX = std::min<int32_t>(minX, e.x);
        maxX = std::max<int32_t>(maxX, e.x);
        minY = std::min<int32_t>(minY, e.y);
        maxY = std::max<int32_t>(maxY, e.y);
    }
    if (entries.empty() || (minX >= 1 && maxX <= width && minY >= 1 && maxY <= height))
        return;
    for (size_t k = 0; k < entries.size(); ++k) {
        const DifferenceEntry& e = entries[k];
        if (e.x < 1 || e.x > width || e.y < 1 || e.y > height)
            throw AutomationError(err::SubscriptOutOfRange, std::string("Subscript out of range: ") + list + " entry " +
                                                                std::to_string(k + 1) + " (x " + std::to_string(e.x) +
                                                                ", y " + std::to_string(e.y) +
                                                                ") lies outside the image of " + std::to_string(width) +
                                                                " x " + std::to_string(height) + " pixels");
    }
}

} // namespace

void clsBitmap::paintEntries(const std::vector<DifferenceEntry>& entries, int32_t color) {
    // COLORREF: red in bits 0-7, green 8-15, blue 16-23; the high byte plays no part.
    const auto red = static_cast<uint8_t>(color);
    const auto green = static_cast<uint8_t>(color >> 8);
    const auto blue = static_cast<uint8_t>(color >> 16);
    const auto channels = static_cast<size_t>(channels_);
    const auto width = static_cast<size_t>(width_);
    uint8_t* bits = pixels_.data();
    // Entries are checked: row y from the top is scan line Height - y + 1.
    for (const DifferenceEntry& e : entries) {
        uint8_t* p = bits + ((static_cast<size_t>(height_ - e.y)) * width + static_cast<size_t>(e.x - 1)) * channels;
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
}

void clsBitmap::updateBitmapFromArray() {
    if (!isLoaded())
        throw AutomationError(err::SubscriptOutOfRange,
                              "Subscript out of range: the bitmap has no pixels to copy (it was never loaded)");
    const BITMAPINFO info = bmInfo_;
    // The count of scan lines copied tells nothing the callers use.
    gdi::SetDIBits(static_cast<gdi::HDC>(imageDC_), static_cast<gdi::HBITMAP>(bmpSource_), 0,
                   static_cast<gdi::UINT>(height_), pixels_.data(), &info, gdi::DIB_RGB_COLORS);
}

bool clsBitmap::OverlayAdded(int32_t colorRevised, const Variant& CompareArrayNew) {
    ListEntries list(CompareArrayNew);
    checkEntries(*list.entries, width_, height_, "CompareArrayNew");
    paintEntries(*list.entries, colorRevised);
    updateBitmapFromArray();
    return false;
}

bool clsBitmap::OverlayRemoved(int32_t colorOriginal, const Variant& CompareArrayBL) {
    ListEntries list(CompareArrayBL);
    checkEntries(*list.entries, width_, height_, "CompareArrayBL");
    paintEntries(*list.entries, colorOriginal);
    updateBitmapFromArray();
    return false;
}

bool clsBitmap::Overlay(int32_t colorOriginal, int32_t colorRevised) {
    // The lists are those of this object's last Compare as receiver.
    if (!lastAdditions_ || !lastRemovals_)
        throw AutomationError(err::TypeMismatch,
                              "Type mismatch: Overlay has no difference lists (this bitmap was not the receiver of a "
                              "Compare)");
    checkEntries(lastAdditions_->entries(), width_, height_, "the additions");
    checkEntries(lastRemovals_->entries(), width_, height_, "the removals");
    paintEntries(lastAdditions_->entries(), colorRevised);
    paintEntries(lastRemovals_->entries(), colorOriginal);
    updateBitmapFromArray();
    return false;
}

} // namespace engine
