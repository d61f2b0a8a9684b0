#include "PdfDrawing.h"

#include "drawhost/drawing/Bands.h"
#include "drawhost/drawing/FitRect.h"
#include "drawhost/drawing/Raster.h"
#include "drawhost/drawing/ReadDrawingFile.h"
#include "drawhost/interface/DrawingErrors.h"
#include "drawhost/interface/FormatModule.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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
    int pageIndex = 0;
    SheetInfo info;
};

// The file's bytes as a document of its own. Poppler keeps no copy: `bytes` must
// outlive it.
std::unique_ptr<poppler::document> loadPdf(const std::string& bytes) {
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
}

class PdfDrawing final : public Drawing {
public:
    PdfDrawing(std::string bytes, std::unique_ptr<poppler::document> doc, std::vector<PdfSheet> sheets)
        : bytes_(std::move(bytes)), doc_(std::move(doc)), sheets_(std::move(sheets)) {}

    std::vector<SheetInfo> sheets() const override {
        std::vector<SheetInfo> out;
        out.reserve(sheets_.size());
        for (const auto& s : sheets_)
            out.push_back(s.info);
        return out;
    }

    void render(size_t index, RasterView target) const override {
        const Placed placed = renderPlaced(index, target.width, target.height);
        // Only the bands around the page are painted here; the page covers the rest.
        fillWhiteOutside(target, placed.left, placed.top, placed.copyW, placed.copyH);
        for (int32_t y = 0; y < placed.copyH; ++y) {
            const uint8_t* src = placed.row(y);
            uint32_t* dst = target.pixels + static_cast<size_t>(placed.top + y) * target.stride + placed.left;
            for (int32_t x = 0; x < placed.copyW; ++x, src += 3)
                dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
        }
    }

    bool renderRows(size_t index, int32_t width, int32_t height,
                    const std::function<void(const RowSource&)>& consume) const override {
        const Placed placed = renderPlaced(index, width, height);
        RowSource rows;
        rows.width = width;
        rows.height = height;
        rows.bytesPerPixel = 3;
        rows.row = [&placed](int32_t yFromTop, int32_t& left, int32_t& count) -> const uint8_t* {
            const int32_t y = yFromTop - placed.top;
            if (y < 0 || y >= placed.copyH)
                return nullptr;
            left = placed.left;
            count = placed.copyW;
            return placed.row(y);
        };
        consume(rows);
        return true;
    }

private:
    // Poppler's pictures of a page, one a band of rows, and where the page lands in the
    // raster, clipped to it (raster pixels from the top-left).
    struct Placed {
        int32_t left = 0, top = 0, copyW = 0, copyH = 0;
        int32_t bandRows = 1;
        std::vector<poppler::image> bands;
        // B, G, R bytes of row `y` of the placed page, 0 = its first row in the raster.
        const uint8_t* row(int32_t y) const {
            const poppler::image& band = bands[static_cast<size_t>(y / bandRows)];
            return reinterpret_cast<const uint8_t*>(band.const_data()) +
                   static_cast<size_t>(y % bandRows) * static_cast<size_t>(band.bytes_per_row());
        }
    };

    // Renders the page fitted into width x height, from a document of its own: the
    // picture is made of bands (slices of the same page picture, so the pixels do not
    // depend on how many there are).
    Placed renderPlaced(size_t index, int32_t width, int32_t height) const {
        if (index >= sheets_.size())
            throw DrawingError(errc::NoSuchSheet, "the PDF has no page " + std::to_string(index + 1));
        const PdfSheet& sheet = sheets_[index];
        Placed p;
        const FitRect fit = fitCentred(sheet.info.width, sheet.info.height, width, height);
        if (fit.scale <= 0)
            return p;
        // The page's pixel size as Poppler rounds it; centred, and clipped to the raster.
        // Poppler's output device truncates size + 0.5, and the centring must agree with
        // it to the pixel, so lround is not the same here.
        // NOLINTBEGIN(bugprone-incorrect-roundings)
        const auto imgW = static_cast<int32_t>(sheet.info.width * fit.scale + 0.5);
        const auto imgH = static_cast<int32_t>(sheet.info.height * fit.scale + 0.5);
        // NOLINTEND(bugprone-incorrect-roundings)
        p.left = std::max<int32_t>(0, (width - imgW) / 2);
        p.top = std::max<int32_t>(0, (height - imgH) / 2);
        const int32_t srcX = std::max<int32_t>(0, (imgW - width) / 2);
        const int32_t srcY = std::max<int32_t>(0, (imgH - height) / 2);
        p.copyW = std::min(imgW - srcX, width - p.left);
        p.copyH = std::min(imgH - srcY, height - p.top);
        if (p.copyW <= 0 || p.copyH <= 0) {
            p.copyW = p.copyH = 0;
            return p;
        }

        const double dpi = 72.0 * fit.scale;
        // One band: Poppler documents rendered on parallel threads crashed now and then
        // (a double free inside Poppler), so the page is drawn on this thread alone.
        const std::vector<Band> slices = splitIntoBands(p.copyH, p.copyH);
        p.bandRows = slices.front().rows;
        p.bands.resize(slices.size());
        runInParallel(slices.size(), [&](size_t b) {
            const auto [bandTop, bandRows] = slices[b];
            // One band draws from the document opened at the start; more would each
            // need a document of their own.
            std::unique_ptr<poppler::document> own = slices.size() == 1 ? nullptr : loadPdf(bytes_);
            poppler::document* doc = slices.size() == 1 ? doc_.get() : own.get();
            std::unique_ptr<poppler::page> page(doc ? doc->create_page(sheet.pageIndex) : nullptr);
            if (!page)
                throw DrawingError(errc::RenderFailed, "Poppler could not read page \"" + sheet.info.name + "\" again");
            poppler::page_renderer renderer;
            renderer.set_render_hints(0); // no antialiasing of shapes or text, no hinting
            renderer.set_paper_color(0xFFFFFFFF);
            // BGR24 is the BMP's own layout, and Poppler makes it faster than ARGB32.
            renderer.set_image_format(poppler::image::format_bgr24);
            poppler::image img = renderer.render_page(page.get(), dpi, dpi, srcX, srcY + bandTop, p.copyW, bandRows);
            if (!img.is_valid() || img.width() < p.copyW || img.height() < bandRows)
                throw DrawingError(errc::RenderFailed, "Poppler could not render page \"" + sheet.info.name + "\"");
            p.bands[b] = img; // shares the pixels: a Poppler image counts its references
        });
        return p;
    }

    std::string bytes_; // the file as read at opening; Poppler reads it in place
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
        const bool labelled = ownLabels && !labels[i].empty();
        std::string name = labelled ? labels[i] : "Sheet" + std::to_string(i + 1);
        sheets[i].info.nameMadeUp = !labelled;
        std::string unique = name;
        for (int n = 2; used.contains(unique); ++n)
            unique = name + " (" + std::to_string(n) + ")";
        used.insert(unique);
        sheets[i].info.name = unique;
    }
}

} // namespace

std::unique_ptr<Drawing> openPdfDrawing(const std::string& path) {
    quietPoppler();
    bool tooLarge = false;
    std::string bytes = readDrawingFile(path, static_cast<size_t>(std::numeric_limits<int>::max()), tooLarge);
    if (tooLarge)
        throw DrawingError(errc::Corrupt, path + " is larger than Poppler can read (2 GB)");
    std::unique_ptr<poppler::document> doc = loadPdf(bytes);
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
        s.pageIndex = i;
        s.info.width = w;
        s.info.height = h;
        s.info.units = "pt";
        sheets.push_back(std::move(s));
    }
    nameSheets(sheets, labels);
    return std::make_unique<PdfDrawing>(std::move(bytes), std::move(doc), std::move(sheets));
}

} // namespace drawhost

TAVRELLO_FORMAT_MODULE(drawhost::openPdfDrawing)
