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
        if (index >= sheets_.size())
            throw DrawingError(errc::NoSuchSheet, "the PDF has no page " + std::to_string(index + 1));
        const PdfSheet& sheet = sheets_[index];
        fillWhite(target);
        const FitRect fit = fitCentred(sheet.info.width, sheet.info.height, target.width, target.height);
        if (fit.scale <= 0)
            return;

        poppler::page_renderer renderer;
        renderer.set_render_hints(0); // no antialiasing of shapes or text, no hinting
        renderer.set_paper_color(0xFFFFFFFF);
        renderer.set_image_format(poppler::image::format_argb32);
        const double dpi = 72.0 * fit.scale;
        const poppler::image img = renderer.render_page(sheet.page.get(), dpi, dpi);
        if (!img.is_valid())
            throw DrawingError(errc::RenderFailed, "Poppler could not render page \"" + sheet.info.name + "\"");

        // Poppler rounds the page's pixel size itself; centre what it gave and clip to
        // the raster.
        const int32_t imgW = img.width(), imgH = img.height();
        const int32_t left = std::max<int32_t>(0, (target.width - imgW) / 2);
        const int32_t top = std::max<int32_t>(0, (target.height - imgH) / 2);
        const int32_t srcX = std::max<int32_t>(0, (imgW - target.width) / 2);
        const int32_t srcY = std::max<int32_t>(0, (imgH - target.height) / 2);
        const int32_t copyW = std::min(imgW - srcX, target.width - left);
        const int32_t copyH = std::min(imgH - srcY, target.height - top);
        const char* base = img.const_data();
        for (int32_t y = 0; y < copyH; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(base + static_cast<size_t>(srcY + y) * img.bytes_per_row()) + srcX;
            uint32_t* dst = target.pixels + static_cast<size_t>(top + y) * target.stride + left;
            // ARGB32 on a white paper is opaque; the alpha byte becomes the unused X.
            std::memcpy(dst, src, static_cast<size_t>(copyW) * 4);
        }
    }

private:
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
