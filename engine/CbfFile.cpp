/*
 * Packs a 24-bit picture into a small header followed by one zlib stream, and unpacks such a file
 * again. Writing builds the whole file in memory, header last because it holds the compressed
 * length, and hands it to AtomicFile in one piece. Reading goes from cheap checks to costly ones:
 * header fields, file length and plausible size come before any pixel memory is allocated, then
 * the stream is inflated and its checksum compared. Both directions share the byte order helpers
 * and the header offsets, so a layout change must be made in both.
 */
#include "CbfFile.h"

#include "AtomicFile.h"
#include "PrintableText.h"
#include "ReadableFile.h"
#include "platform/automation/AutomationError.h"

#include <cstring>
#include <new>
// zlib's input pointers as const, in every file of the engine that includes it.
#define ZLIB_CONST
#include <zlib.h>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

constexpr char kMagic[4] = {'T', 'C', 'B', 'F'};
constexpr uint16_t kVersion = 1;
constexpr uint16_t kBitsPerPixel = 24;
constexpr size_t kHeaderBytes = 24;
// Sizes past the engine's 16-bit coordinates are no image it made.
constexpr int32_t kMaxSide = 32767;
constexpr uint64_t kMaxDeflateRatio = 1032;

// Header numbers are stored low byte first whatever the processor's own order: 640 as 32 bits
// becomes 80 02 00 00 in hex.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// Each byte is widened before its shift; as a plain int, a top byte of 128 or more shifted by 24
// would run into the sign bit.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

[[noreturn]] void notCbf(const std::string& path, const std::string& why) {
    throw AutomationError(err::InvalidFileFormat,
                          "Invalid file format: '" + path + "' is not a CBF file (" + why + ")");
}

// zlib takes lengths as uInt; streams go through in pieces below that.
uLong crcOf(const uint8_t* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // The largest picture, 32767 x 32767, has 3,221,028,867 bytes and takes three pieces. Each
        // call continues from the checksum so far, so the result equals that of a single pass.
        const uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        crc = crc32(crc, data, n);
        data += n;
        size -= n;
    }
    return crc;
}

} // namespace

// The caller must supply width x height x 3 readable bytes; only the two sides are checked here.
void WriteCbfFile(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw AutomationError(err::InvalidCall, "Invalid procedure call: an image of " + std::to_string(width) + " x " +
                                                    std::to_string(height) + " pixels cannot be written to '" + path +
                                                    "'");
    const size_t rawBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // Holds the worst-case capacity until compress2 replaces it with the length really used, which
    // the header and the final write then rely on.
    uLongf packedBytes = compressBound(static_cast<uLong>(rawBytes));
    std::vector<uint8_t> out;
    try {
        out.resize(kHeaderBytes + packedBytes);
    } catch (const std::bad_alloc&) {
        throw AutomationError(err::OutOfMemory, "Out of memory compressing '" + path + "'");
    }
    if (compress2(out.data() + kHeaderBytes, &packedBytes, pixels, static_cast<uLong>(rawBytes),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw AutomationError(err::OutOfMemory, "Out of memory compressing '" + path + "'");
    std::memcpy(out.data(), kMagic, 4);
    put16(out.data() + 4, kVersion);
    put16(out.data() + 6, kBitsPerPixel);
    put32(out.data() + 8, static_cast<uint32_t>(width));
    put32(out.data() + 12, static_cast<uint32_t>(height));
    put32(out.data() + 16, static_cast<uint32_t>(packedBytes));
    // The checksum covers the uncompressed pixels, so the reader can compare it only after
    // inflating.
    put32(out.data() + 20, static_cast<uint32_t>(crcOf(pixels, rawBytes)));
    AtomicFile file(path);
    file.write(out.data(), kHeaderBytes + packedBytes);
    file.commit();
}

CbfImage ReadCbfFile(const std::string& path) {
    const ReadableFile file(path);
    if (!file) {
        const bool missing =
            file.failure() == ReadableFile::Failure::Missing || file.failure() == ReadableFile::Failure::NotRegular;
        throw AutomationError(missing ? err::FileNotFound : err::PathFileAccess,
                              std::string(missing ? "File not found" : "Path/File access error") + ": '" +
                                  PrintableText(path) + "': " + file.reason());
    }
    const std::string shown = PrintableText(path);
    uint8_t header[kHeaderBytes];
    if (file.readAt(header, kHeaderBytes, 0) != static_cast<long long>(kHeaderBytes))
        throw AutomationError(err::InputPastEnd, "Input past end of file: '" + shown + "' ends inside its header");
    if (std::memcmp(header, kMagic, 4) != 0)
        notCbf(shown, "no TCBF signature");
    if (get16(header + 4) != kVersion)
        notCbf(shown, "version " + std::to_string(get16(header + 4)));
    if (get16(header + 6) != kBitsPerPixel)
        notCbf(shown, std::to_string(get16(header + 6)) + " bits per pixel");
    const uint32_t width = get32(header + 8), height = get32(header + 12), packed = get32(header + 16);
    if (width == 0 || height == 0 || width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide))
        notCbf(shown, "a size of " + std::to_string(width) + " x " + std::to_string(height));

    // Nothing is allocated for sizes the file can't back: the stream must be in the
    // file, and deflate packs at most about 1032 bytes into one.
    const uint64_t rawBytes = uint64_t(width) * height * 3;
    // Only a file that is too short fails here; bytes after the stream are ignored.
    if (uint64_t(file.size()) < kHeaderBytes + uint64_t(packed))
        throw AutomationError(err::InputPastEnd, "Input past end of file: '" + shown + "' is shorter than its " +
                                                     std::to_string(packed) + " bytes of pixels");
    // For 1000 x 1000 pixels, 3,000,000 bytes, a stream of 2906 bytes allows at most 2,999,056 and
    // is refused, while 2907 bytes pass.
    if (rawBytes > uint64_t(packed) * kMaxDeflateRatio + 64)
        notCbf(shown, "a size of " + std::to_string(width) + " x " + std::to_string(height) + " for " +
                          std::to_string(packed) + " bytes of pixels");

    CbfImage image;
    std::vector<uint8_t> stream;
    try {
        stream.resize(packed);
        image.pixels.resize(size_t(width) * height * 3);
    } catch (const std::bad_alloc&) {
        throw AutomationError(err::OutOfMemory, "Out of memory reading '" + shown + "'");
    }
    // The read can still come up short if the file shrinks after its size was checked.
    if (file.readAt(stream.data(), packed, kHeaderBytes) != static_cast<long long>(packed))
        throw AutomationError(err::InputPastEnd, "Input past end of file: '" + shown + "' is shorter than its " +
                                                     std::to_string(packed) + " bytes of pixels");
    auto inflated = static_cast<uLongf>(image.pixels.size());
    const int rc = uncompress(image.pixels.data(), &inflated, stream.data(), packed);
    // A stream holding more than the picture's bytes makes uncompress fail for lack of room and
    // counts as damaged; one holding fewer can succeed, so the length is compared too.
    if (rc != Z_OK || inflated != image.pixels.size())
        notCbf(shown, rc == Z_OK ? "fewer pixels than its size" : "a damaged pixel stream");
    if (crcOf(image.pixels.data(), image.pixels.size()) != get32(header + 20))
        notCbf(shown, "a wrong checksum");
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    return image;
}

} // namespace engine
