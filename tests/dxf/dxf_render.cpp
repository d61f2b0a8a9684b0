// Renders one sheet of a DXF file to a PNG (or a 24-bit BMP when OUT ends in .bmp), for
// the comparison against ezdxf and the benchmark: dxf_render IN.dxf OUT WIDTHxHEIGHT [SHEET]. Lists the sheets with
// dxf_render IN.dxf --sheets (name, the current one starred, width, height, units, and
// "empty" for a sheet that holds nothing). Exit 0 on success, 1 on a drawing error, 2 on
// bad usage.

#include "drawhost/dxf/DxfDrawing.h"

#include <cairo.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

// One row of BGRX pixels as BGR bytes. Drawings are mostly white, so runs of eight
// white pixels are copied as one block of 0xFF bytes.
void packRow(const uint32_t* src, int width, unsigned char* dst) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint32_t all =
            src[x] & src[x + 1] & src[x + 2] & src[x + 3] & src[x + 4] & src[x + 5] & src[x + 6] & src[x + 7];
        if ((all & 0xFFFFFF) == 0xFFFFFF) {
            std::memset(dst, 0xFF, 24);
            dst += 24;
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            uint32_t p = src[x + k];
            dst[0] = (unsigned char)p;
            dst[1] = (unsigned char)(p >> 8);
            dst[2] = (unsigned char)(p >> 16);
            dst += 3;
        }
    }
    for (; x < width; ++x) {
        uint32_t p = src[x];
        dst[0] = (unsigned char)p;
        dst[1] = (unsigned char)(p >> 8);
        dst[2] = (unsigned char)(p >> 16);
        dst += 3;
    }
}

// A bottom-up 24-bit BMP, as the host's SaveBMP writes it; written in large blocks,
// since at 4500 x 3375 the file is most of a run's time.
bool writeBmp(const char* path, const drawhost::RasterView& v) {
    uint32_t rowBytes = (uint32_t(v.width) * 3 + 3) & ~3u;
    unsigned char header[54] = {'B', 'M'};
    put32(header + 2, 54 + rowBytes * uint32_t(v.height));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, uint32_t(v.width));
    put32(header + 22, uint32_t(v.height));
    header[26] = 1;
    header[28] = 24;
    put32(header + 34, rowBytes * uint32_t(v.height));
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, header, sizeof header) == ssize_t(sizeof header);
    const int rowsPerBlock = std::max(1, int((1u << 20) / rowBytes));
    std::vector<unsigned char> block(size_t(rowBytes) * size_t(rowsPerBlock), 0);
    for (int y = v.height - 1; y >= 0 && ok;) {
        size_t used = 0;
        for (int k = 0; k < rowsPerBlock && y >= 0; ++k, --y) {
            packRow(v.pixels + size_t(y) * size_t(v.stride), v.width, block.data() + used);
            used += rowBytes;
        }
        ok = ::write(fd, block.data(), used) == ssize_t(used);
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "--sheets") == 0) {
        try {
            auto d = drawhost::dxf::openDxfDrawing(argv[1]);
            auto sheets = d->sheets();
            for (size_t i = 0; i < sheets.size(); ++i)
                std::printf("%s%s\t%g\t%g\t%s%s\n", i == d->initialSheet() ? "*" : "", sheets[i].name.c_str(),
                            sheets[i].width, sheets[i].height, sheets[i].units.c_str(),
                            sheets[i].empty ? "\tempty" : "");
            return 0;
        } catch (const drawhost::DrawingError& e) {
            std::fprintf(stderr, "error %d: %s\n", e.code(), e.what());
            return 1;
        }
    }
    int w = 0, h = 0;
    if (argc < 4 || std::sscanf(argv[3], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 20000 || h > 20000) {
        std::fprintf(stderr,
                     "usage: dxf_render IN.dxf OUT.png WIDTHxHEIGHT [SHEET]\n       dxf_render IN.dxf --sheets\n");
        return 2;
    }
    try {
        auto d = drawhost::dxf::openDxfDrawing(argv[1]);
        size_t index = d->initialSheet();
        if (argc > 4) {
            auto sheets = d->sheets();
            index = sheets.size();
            for (size_t i = 0; i < sheets.size(); ++i)
                if (sheets[i].name == argv[4])
                    index = i;
            if (index == sheets.size()) {
                std::fprintf(stderr, "error: no sheet named '%s'\n", argv[4]);
                return 1;
            }
        }
        // In huge pages where the kernel has them: faulting in 60 MB page by page costs
        // more than the drawing.
        int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
        size_t bytes = size_t(stride) * size_t(h);
        void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem != MAP_FAILED)
            madvise(mem, bytes, MADV_HUGEPAGE);
        if (mem == MAP_FAILED) {
            std::fprintf(stderr, "error: out of memory for %dx%d\n", w, h);
            return 1;
        }
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(static_cast<unsigned char*>(mem), CAIRO_FORMAT_RGB24, w, h, stride);
        drawhost::RasterView view{static_cast<uint32_t*>(mem), w, h, stride / 4};
        d->render(index, view);
        cairo_surface_mark_dirty(s);
        if (endsWith(argv[2], ".bmp")) {
            bool ok = writeBmp(argv[2], view);
            cairo_surface_destroy(s);
            if (!ok) {
                std::fprintf(stderr, "error: cannot write %s\n", argv[2]);
                return 1;
            }
            return 0;
        }
        cairo_status_t st = cairo_surface_write_to_png(s, argv[2]);
        cairo_surface_destroy(s);
        if (st != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "error: cannot write %s: %s\n", argv[2], cairo_status_to_string(st));
            return 1;
        }
        return 0;
    } catch (const drawhost::DrawingError& e) {
        std::fprintf(stderr, "error %d: %s\n", e.code(), e.what());
        return 1;
    }
}
