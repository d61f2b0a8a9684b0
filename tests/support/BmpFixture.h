#pragma once

// Small BMP files made in code for tests: a picture given as rows of RGB colours
// (row 0 = top), written as a 24-bit bottom-up file, with knobs to break it.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport {

// COLORREF layout: red in the low byte.
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return r | (g << 8) | (uint32_t(b) << 16);
}
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;

struct BmpOptions {
    int32_t offBits = 54;  // where the pixels start
    int32_t infoSize = 40; // biSize
    int16_t bitCount = 24;
    int32_t compression = 0;
    bool topDown = false;    // negative biHeight
    bool padRows = true;     // rows padded to 4 bytes, as the format wants
    int64_t truncateTo = -1; // cut the file to this many bytes
    char signature[2] = {'B', 'M'};
};

// The picture: width x height colours, (x, y) from the top-left, both from 0.
using Picture = std::function<uint32_t(int32_t x, int32_t y)>;

inline std::vector<uint8_t> makeBmp(int32_t width, int32_t height, const Picture& picture, const BmpOptions& o = {}) {
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const size_t fileRow = o.padRows ? (rowBytes + 3) & ~size_t(3) : rowBytes;
    std::vector<uint8_t> out(static_cast<size_t>(o.offBits) + fileRow * static_cast<size_t>(height), 0);
    auto put32 = [&](size_t at, int32_t v) { std::memcpy(out.data() + at, &v, 4); };
    auto put16 = [&](size_t at, int16_t v) { std::memcpy(out.data() + at, &v, 2); };
    out[0] = static_cast<uint8_t>(o.signature[0]);
    out[1] = static_cast<uint8_t>(o.signature[1]);
    put32(2, static_cast<int32_t>(out.size()));
    put32(10, o.offBits);
    put32(14, o.infoSize);
    put32(18, width);
    put32(22, o.topDown ? -height : height);
    put16(26, 1);
    put16(28, o.bitCount);
    put32(30, o.compression);
    put32(34, static_cast<int32_t>(fileRow * static_cast<size_t>(height)));
    for (int32_t y = 0; y < height; ++y) {
        const int32_t stored = o.topDown ? y : height - 1 - y;
        uint8_t* row = out.data() + o.offBits + fileRow * static_cast<size_t>(stored);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = picture(x, y);
            row[3 * x] = static_cast<uint8_t>(c >> 16);    // blue
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8); // green
            row[3 * x + 2] = static_cast<uint8_t>(c);      // red
        }
    }
    if (o.truncateTo >= 0)
        out.resize(static_cast<size_t>(o.truncateTo));
    return out;
}

// A private folder that disappears with the object.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavrello-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The whole file as bytes; throws when it can't be read.
inline std::string readFileBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

// Writes a picture given as strings, one per row from the top: '.' white, '#' black,
// 'r' red, 'g' green, 'b' blue.
inline std::string writeAsciiBmp(const TempDir& dir, const std::string& name, const std::vector<std::string>& rows) {
    const int32_t height = static_cast<int32_t>(rows.size());
    const int32_t width = height ? static_cast<int32_t>(rows[0].size()) : 0;
    auto pic = [&](int32_t x, int32_t y) -> uint32_t {
        switch (rows[static_cast<size_t>(y)][static_cast<size_t>(x)]) {
        case '#':
            return kBlack;
        case 'r':
            return rgb(255, 0, 0);
        case 'g':
            return rgb(0, 255, 0);
        case 'b':
            return rgb(0, 0, 255);
        default:
            return kWhite;
        }
    };
    std::string path = dir.file(name);
    writeFile(path, makeBmp(width, height, pic));
    return path;
}

} // namespace testsupport
