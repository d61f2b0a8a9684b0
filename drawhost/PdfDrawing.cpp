#include "PdfDrawing.h"

#include "DrawingErrors.h"
#include "FitRect.h"
#include "Raster.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace drawhost {

namespace {

// Poppler reports every oddity of a file on standard error; the reasons that matter
// reach the user through DrawingError instead.
void quietPoppler() {
    static const bool once = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)once;
}

std::string utf8(const poppler::ustring& s) {
    const poppler::byte_array bytes = s.to_utf8();
    std::string out(bytes.begin(), bytes.end());
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

struct PdfSheet {
    std::unique_ptr<poppler::page> page;
    SheetInfo info;
};

class PdfDrawing final : public Drawing {
public:
    PdfDrawing(std::unique_ptr<poppler::document> doc, std::vector<PdfSheet> sheets)
        : doc_(std::move(doc)), sheets_(std::move(sheets)) {}

    std::vector<SheetInfo> sheets() const override {
        std::vector<SheetInfo> out;
        out.reserve(sheets_.size());
        for (const auto& s : sheets_)
            out.push_back(s.info);
        return out;
    }

    void render(size_t index, RasterView target) const override {
        const Placed placed = renderPlaced(index, target.width, target.height);
        if (!placed.image.is_valid()) {
            fillWhite(target);
            return;
        }
        // Only the bands around the page are painted here; the page covers the rest.
        fillWhiteOutside(target, placed.left, placed.top, placed.copyW, placed.copyH);
        for (int32_t y = 0; y < placed.copyH; ++y)
            std::memcpy(target.pixels + static_cast<size_t>(placed.top + y) * target.stride + placed.left,
                        placed.sourceRow(y), static_cast<size_t>(placed.copyW) * 4);
    }

    bool renderRows(size_t index, int32_t width, int32_t height,
                    const std::function<void(const RowSource&)>& consume) const override {
        const Placed placed = renderPlaced(index, width, height);
        RowSource rows;
        rows.width = width;
        rows.height = height;
        rows.row = [&placed](int32_t yFromTop, int32_t& left, int32_t& count) -> const uint32_t* {
            const int32_t y = yFromTop - placed.top;
            if (!placed.image.is_valid() || y < 0 || y >= placed.copyH)
                return nullptr;
            left = placed.left;
            count = placed.copyW;
            return placed.sourceRow(y);
        };
        consume(rows);
        return true;
    }

private:
    // Poppler's picture of a page and where it lands in the raster, clipped to it.
    struct Placed {
        poppler::image image;
        int32_t left = 0, top = 0, srcX = 0, srcY = 0, copyW = 0, copyH = 0;
        const uint32_t* sourceRow(int32_t y) const {
            return reinterpret_cast<const uint32_t*>(image.const_data() +
                                                     static_cast<size_t>(srcY + y) * image.bytes_per_row()) +
                   srcX;
        }
    };

    Placed renderPlaced(size_t index, int32_t width, int32_t height) const {
        if (index >= sheets_.size())
            throw DrawingError(errc::NoSuchSheet, "the PDF has no page " + std::to_string(index + 1));
        const PdfSheet& sheet = sheets_[index];
        Placed p;
        const FitRect fit = fitCentred(sheet.info.width, sheet.info.height, width, height);
        if (fit.scale <= 0)
            return p;
        poppler::page_renderer renderer;
        renderer.set_render_hints(0); // no antialiasing of shapes or text, no hinting
        renderer.set_paper_color(0xFFFFFFFF);
        renderer.set_image_format(poppler::image::format_argb32);
        const double dpi = 72.0 * fit.scale;
        p.image = renderer.render_page(sheet.page.get(), dpi, dpi);
        if (!p.image.is_valid())
            throw DrawingError(errc::RenderFailed, "Poppler could not render page \"" + sheet.info.name + "\"");
        // Poppler rounds the page's pixel size itself; centre what it gave and clip. On
        // white paper ARGB32 is opaque, and its alpha byte is the unused X of BGRX.
        const int32_t imgW = p.image.width(), imgH = p.image.height();
        p.left = std::max<int32_t>(0, (width - imgW) / 2);
        p.top = std::max<int32_t>(0, (height - imgH) / 2);
        p.srcX = std::max<int32_t>(0, (imgW - width) / 2);
        p.srcY = std::max<int32_t>(0, (imgH - height) / 2);
        p.copyW = std::min(imgW - p.srcX, width - p.left);
        p.copyH = std::min(imgH - p.srcY, height - p.top);
        return p;
    }

    std::unique_ptr<poppler::document> doc_;
    std::vector<PdfSheet> sheets_;
};

// Page labels name the sheets only when the file has labels of its own: without
// them Poppler reports each page's number, which says nothing "Sheet" + number
// doesn't. Labels that repeat get " (2)", " (3)", ... so every sheet can be chosen by
// name.
void nameSheets(std::vector<PdfSheet>& sheets, const std::vector<std::string>& labels) {
    bool ownLabels = false;
    for (size_t i = 0; i < labels.size(); ++i)
        if (!labels[i].empty() && labels[i] != std::to_string(i + 1))
            ownLabels = true;
    std::set<std::string> used;
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string name = ownLabels && !labels[i].empty() ? labels[i] : "Sheet" + std::to_string(i + 1);
        std::string unique = name;
        for (int n = 2; used.count(unique); ++n)
            unique = name + " (" + std::to_string(n) + ")";
        used.insert(unique);
        sheets[i].info.name = unique;
    }
}

} // namespace

std::unique_ptr<Drawing> openPdfDrawing(const std::string& path) {
    quietPoppler();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc)
        throw DrawingError(errc::Corrupt, path + " is not a PDF file Poppler can read (damaged or not a PDF)");
    if (doc->is_locked())
        throw DrawingError(errc::Encrypted, path + " is an encrypted PDF that needs a password");
    const int count = doc->pages();
    if (count <= 0)
        throw DrawingError(errc::NoSheets, path + " has no pages");

    std::vector<PdfSheet> sheets;
    std::vector<std::string> labels;
    sheets.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page)
            throw DrawingError(errc::Corrupt, path + ": page " + std::to_string(i + 1) + " cannot be read");
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        double w = box.width(), h = box.height();
        const auto o = page->orientation();
        if (o == poppler::page::landscape || o == poppler::page::seascape)
            std::swap(w, h);
        if (!(w > 0) || !(h > 0))
            throw DrawingError(errc::Corrupt, path + ": page " + std::to_string(i + 1) + " has no area");
        labels.push_back(utf8(page->label()));
        PdfSheet s;
        s.page = std::move(page);
        s.info.width = w;
        s.info.height = h;
        s.info.units = "pt";
        sheets.push_back(std::move(s));
    }
    nameSheets(sheets, labels);
    return std::make_unique<PdfDrawing>(std::move(doc), std::move(sheets));
}

} // namespace drawhost
