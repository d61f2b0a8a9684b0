#include "PngWriter.h"

#include "AtomicFile.h"
#include "platform/automation/AutomationError.h"

// zlib's input pointers as const, in every file of the engine that includes it.
#define ZLIB_CONST
#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

namespace {

// IDAT chunks of this size keep the output buffer small; readers accept any split.
constexpr size_t kChunkBytes = 1 << 16;

void putBigEndian(uint8_t* to, uint32_t value) {
    to[0] = static_cast<uint8_t>(value >> 24);
    to[1] = static_cast<uint8_t>(value >> 16);
    to[2] = static_cast<uint8_t>(value >> 8);
    to[3] = static_cast<uint8_t>(value);
}

// A chunk is its length, type, data and the CRC of type and data.
void writeChunk(AtomicFile& file, const char type[4], const uint8_t* data, size_t size) {
    uint8_t head[8];
    putBigEndian(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size)
        crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4];
    putBigEndian(tail, static_cast<uint32_t>(crc));
    // writev only reads the parts, but POSIX's iovec has one pointer type for readv too.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
    const iovec parts[] = {{head, sizeof head}, {const_cast<uint8_t*>(data), size}, {tail, sizeof tail}};
    file.writev(parts, 3);
}

class Deflater {
public:
    explicit Deflater(const std::string& path) : path_(path), out_(kChunkBytes) {
        // Run-length matches only: a drawing is long runs of one colour, and after the
        // Up filter mostly zeros, which this packs as small as the full search does
        // (bench/README.md) in half the time.
        if (deflateInit2(&stream_, 6, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
            fail();
        live_ = true;
    }
    ~Deflater() {
        if (live_)
            deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    Deflater(Deflater&&) = delete;
    Deflater& operator=(Deflater&&) = delete;

    // Compresses `size` bytes; `finish` ends the stream. Every full output buffer
    // becomes an IDAT chunk.
    void put(AtomicFile& file, const uint8_t* data, size_t size, bool finish) {
        stream_.next_in = data;
        stream_.avail_in = static_cast<uInt>(size);
        for (;;) {
            stream_.next_out = out_.data() + used_;
            stream_.avail_out = static_cast<uInt>(out_.size() - used_);
            const int status = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR)
                fail();
            used_ = out_.size() - stream_.avail_out;
            if (used_ == out_.size() || (finish && status == Z_STREAM_END && used_ > 0)) {
                writeChunk(file, "IDAT", out_.data(), used_);
                used_ = 0;
            }
            if (finish ? status == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0)
                return;
        }
    }

private:
    [[noreturn]] void fail() const {
        throw AutomationError(err::E_FAIL,
                              "Cannot compress '" + path_ + "' as PNG: " + (stream_.msg ? stream_.msg : "zlib error"));
    }

    const std::string& path_;
    z_stream stream_{};
    bool live_ = false;
    std::vector<uint8_t> out_;
    size_t used_ = 0;
};

} // namespace

void WritePngFile(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels) {
    // Rows are counted in size_t below; the format itself allows up to 2^31 - 1.
    if (width <= 0 || height <= 0)
        throw AutomationError(err::Overflow, "Overflow: an image of " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " pixels does not fit a PNG file ('" + path +
                                                 "')");
    AtomicFile file(path);
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.write(kSignature, sizeof kSignature);
    uint8_t header[13] = {};
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header + 4, static_cast<uint32_t>(height));
    header[8] = 8; // bits per sample
    header[9] = 2; // colour type: RGB
    writeChunk(file, "IHDR", header, sizeof header);

    // One row at a time, top row first: the samples turned from B, G, R into R, G, B,
    // then filtered with Up (filter byte 2: each byte minus the one above it), which
    // makes the rows a drawing repeats all zeros. The row above the first is zeros.
    const size_t rowBytes = size_t(width) * 3;
    std::vector<uint8_t> above(rowBytes, 0), rgb(rowBytes), filtered(1 + rowBytes);
    filtered[0] = 2;
    Deflater deflater(path);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = pixels + size_t(height - 1 - y) * rowBytes;
        for (size_t i = 0; i < rowBytes; i += 3) {
            rgb[i] = from[i + 2];
            rgb[i + 1] = from[i + 1];
            rgb[i + 2] = from[i];
        }
        uint8_t* to = filtered.data() + 1;
        for (size_t i = 0; i < rowBytes; ++i)
            to[i] = static_cast<uint8_t>(rgb[i] - above[i]);
        above.swap(rgb);
        deflater.put(file, filtered.data(), filtered.size(), false);
    }
    deflater.put(file, nullptr, 0, true);
    writeChunk(file, "IEND", nullptr, 0);
    file.commit();
}

} // namespace engine
