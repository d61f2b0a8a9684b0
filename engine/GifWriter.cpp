/*
 * Encodes a 24-bit image as a GIF in three stages: build a palette with one index per pixel, run
 * giflib over the indexes into a memory buffer, then write that buffer to disk. The palette is
 * exact if the colours fit; otherwise exactPalette gives up and quantisedPalette starts over from
 * the pixels. Both fill the same Palette, with the rows turned from bottom-up to top-down, so the
 * encoding stage doesn't depend on which one ran.
 */
#include "GifWriter.h"

#include "AtomicFile.h"
#include "platform/automation/AutomationError.h"

#include <gif_lib.h>

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

constexpr int32_t kMaxSide = 65535;

struct Palette {
    std::vector<GifColorType> colors;
    std::vector<GifByteType> indexes; // top row first, as GIF stores them
};

// Packs the bytes B, G, R into 0xRRGGBB; the top byte stays 0.
inline uint32_t colorAt(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// The exact palette, or false once a 257th colour turns up.
bool exactPalette(int32_t width, int32_t height, const uint8_t* pixels, Palette& out) {
    std::unordered_map<uint32_t, GifByteType> index;
    out.indexes.resize(size_t(width) * height);
    const size_t rowBytes = size_t(width) * 3;
    for (int32_t y = 0; y < height; ++y) {
        // The source's last row is the top of the picture, so output row 0 reads source row height
        // - 1.
        const uint8_t* row = pixels + size_t(height - 1 - y) * rowBytes;
        GifByteType* to = out.indexes.data() + size_t(y) * width;
        // No packed colour has its top byte set, so this value matches none and the first pixel of
        // each row goes through the map.
        uint32_t last = ~0u;
        GifByteType lastIndex = 0;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = colorAt(row + 3 * size_t(x));
            // Drawings are long runs of one colour; only a change needs the map.
            if (c != last) {
                // The size is taken before the insertion, so a new colour gets the next free index
                // and colors stays in step with the map: the first gets 0, the 256th gets 255.
                auto [it, added] = index.try_emplace(c, static_cast<GifByteType>(index.size()));
                if (added) {
                    if (index.size() > 256)
                        return false;
                    out.colors.push_back({static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                          static_cast<GifByteType>(c)});
                }
                last = c;
                lastIndex = it->second;
            }
            to[x] = lastIndex;
        }
    }
    return true;
}

// Median cut needs the channels as three separate planes, so the pixels are split first, already
// in top-down order. This costs three bytes per pixel on top of the indexes.
void quantisedPalette(int32_t width, int32_t height, const uint8_t* pixels, Palette& out) {
    const size_t n = size_t(width) * height;
    std::vector<GifByteType> red(n), green(n), blue(n);
    const size_t rowBytes = size_t(width) * 3;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(height - 1 - y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const uint8_t* pixel = row + 3 * size_t(x);
            blue[i] = pixel[0];
            green[i] = pixel[1];
            red[i] = pixel[2];
        }
    }
    // In and out: the number of entries wanted on the way in, the number giflib really used on the
    // way out, to which the palette is cut below.
    int size = 256;
    out.colors.assign(256, GifColorType{0, 0, 0});
    out.indexes.assign(n, 0);
    if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &size, red.data(), green.data(),
                          blue.data(), out.indexes.data(), out.colors.data()) != GIF_OK)
        throw AutomationError(err::OutOfMemory, "Out of memory reducing the colours of a GIF image");
    out.colors.resize(static_cast<size_t>(size));
}

// giflib's output callback: appends to the vector given to EGifOpen as user data. Returning the
// full size reports a complete write; a smaller number would count as a failure.
int collect(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

[[noreturn]] void gifFailed(const std::string& path, int code) {
    throw AutomationError(err::E_FAIL, "Cannot encode '" + path + "' as GIF: " + GifErrorString(code));
}

} // namespace

void WriteGifFile(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw AutomationError(err::Overflow, "Overflow: an image of " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " pixels does not fit a GIF file ('" + path +
                                                 "')");
    Palette palette;
    try {
        if (!exactPalette(width, height, pixels, palette)) {
            // Drops the colours and indexes gathered before the 257th colour turned up.
            palette = Palette{};
            quantisedPalette(width, height, pixels, palette);
        }
    } catch (const std::bad_alloc&) {
        throw AutomationError(err::OutOfMemory, "Out of memory encoding '" + path + "' as GIF");
    }
    // A GIF colour table has a power-of-two size of at least 2 entries.
    int bits = 1;
    // 5 colours give bits = 3 and a table of 8; a single colour keeps bits = 1 and a table of 2;
    // 256 colours give bits = 8.
    while ((1 << bits) < static_cast<int>(palette.colors.size()))
        ++bits;
    // Black fills the unused entries. GifMakeMapObject reads 1 << bits entries from this array, so
    // it has to be that long.
    palette.colors.resize(size_t(1) << bits, GifColorType{0, 0, 0});

    // The encoder writes into memory; the file is then written in one piece, so a
    // failure of either leaves no partial file.
    std::vector<uint8_t> encoded;
    int code = 0;
    GifFileType* gif = EGifOpen(&encoded, collect, &code);
    if (!gif)
        gifFailed(path, code);
    ColorMapObject* map = GifMakeMapObject(1 << bits, palette.colors.data());
    // Has to come before the screen descriptor, since the version stamp is written along with it.
    EGifSetGifVersion(gif, true);
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int32_t y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, palette.indexes.data() + size_t(y) * width, width) == GIF_OK;
    // Read the error now: closing frees gif.
    if (!ok)
        code = gif->Error;
    // The screen descriptor took its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    int closeCode = 0;
    // Closing writes the GIF's trailer, so encoded is complete only after it. If an earlier step
    // failed, its code is kept over the one from closing.
    if (EGifCloseFile(gif, &closeCode) != GIF_OK && ok) {
        ok = false;
        code = closeCode;
    }
    if (!ok)
        gifFailed(path, code);
    AtomicFile file(path);
    file.write(encoded.data(), encoded.size());
    file.commit();
}

} // namespace engine
