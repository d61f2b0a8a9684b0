/*
 * Paints the ink differences of one pair over a pale copy of drawing 1, and puts that picture out
 * as a PNG or as part of a PDF page. Both outputs get the picture from differencePicture and send
 * cairo's bytes through toSink into a Sink, whose file is committed only once cairo has finished
 * without an error. ReportWriter keeps one PDF surface and context open across its pages, so
 * addPair and addNote come before finish, which closes the PDF and commits it.
 */
#include "PairPictures.h"

#include "ResultSetName.h"

#include "engine/AtomicFile.h"
#include "host/DrawingRendering.h"
#include "platform/automation/AutomationError.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace comparison {

namespace {

// Cairo's RGB24 order, not the COLORREF order of the Compare image: that file's removal value
// 0xFF0000 would come out red here.
constexpr uint32_t kAdded = 0x00C000;   // 0x00RRGGBB: a green that reads on white and grey
constexpr uint32_t kRemoved = 0x0000FF; // blue

// Ink of drawing 1 kept at a quarter of its darkness, so the changes stand out.
uint32_t faded(const uint8_t* bgr) {
    // Works on the distance from white, so white stays 255 and black becomes 255 - 63 = 192, a
    // light grey.
    const auto fade = [](uint8_t c) { return static_cast<uint32_t>(255 - (255 - c) / 4); };
    return fade(bgr[2]) << 16 | fade(bgr[1]) << 8 | fade(bgr[0]);
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The picture has drawing 1's size, one pixel for each of its pixels.
Surface differencePicture(const PairPixels& pair) {
    const engine::BottomUpPixels& d = pair.drawing1;
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, d.width, d.height));
    // Cairo reports a failed creation through the surface's status, not through a null pointer.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw automation::AutomationError(automation::err::OutOfMemory, "Out of memory for a picture of " +
                                                                            std::to_string(d.width) + " x " +
                                                                            std::to_string(d.height) + " pixels");
    // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards, else
    // it may go on using stale contents.
    cairo_surface_flush(s.get());
    uint8_t* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    const size_t rowBytes = static_cast<size_t>(d.width) * d.channels;
    for (int32_t y = 0; y < d.height; ++y) {
        // Rows are stored bottom-up: output row 0 reads stored row height - 1. Input rows are
        // taken as packed, without padding, while output rows advance by cairo's own stride.
        const uint8_t* in = d.bits + static_cast<size_t>(d.height - 1 - y) * rowBytes;
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int32_t x = 0; x < d.width; ++x, in += d.channels)
            out[x] = (in[0] & in[1] & in[2]) == 0xFF ? 0xFFFFFFu : faded(in);
    }
    const auto paint = [&](const std::vector<automation::DifferenceEntry>* list, uint32_t colour) {
        if (!list)
            return;
        // Entries count from 1, so (1, 1) is the first pixel of the top row. The comparison runs
        // at drawing 2's size, so entries may lie beyond a smaller drawing 1; those are skipped,
        // as writing them would leave the buffer.
        for (const automation::DifferenceEntry& e : *list)
            if (e.x >= 1 && e.y >= 1 && e.x <= d.width && e.y <= d.height)
                reinterpret_cast<uint32_t*>(data + static_cast<size_t>(e.y - 1) * stride)[e.x - 1] = colour;
    };
    // Additions go last, so a pixel in both lists ends up green.
    paint(pair.removals, kRemoved);
    paint(pair.additions, kAdded);
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Cairo writes through a callback that can only say "failed"; the file's own error,
// which names the path and the cause, is kept and thrown once cairo returns.
struct Sink {
    engine::AtomicFile file;
    std::exception_ptr error;
    explicit Sink(const std::string& path) : file(path) {}
    void rethrow() const {
        if (error)
            std::rethrow_exception(error);
    }
};

// Catches everything, because an exception must not unwind through cairo's C frames. The first
// error is the one kept, since later ones may only follow from it.
cairo_status_t toSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<Sink*>(closure);
    try {
        sink->file.write(data, length);
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        if (!sink->error)
            sink->error = std::current_exception();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

} // namespace

void writeDifferencePng(const std::string& path, const PairPixels& pair) {
    const Surface picture = differencePicture(pair);
    Sink sink(path);
    const cairo_status_t status = cairo_surface_write_to_png_stream(picture.get(), toSink, &sink);
    // Comes before the status check: cairo's status would only report a write error, without the
    // file's own cause.
    sink.rethrow();
    if (status != CAIRO_STATUS_SUCCESS)
        throw automation::AutomationError(automation::err::PathFileAccess,
                                          "cannot write " + path + ": " + cairo_status_to_string(status));
    sink.file.commit();
}

// With sheets "A1" and "B 2", "out/diff.png" becomes "out/diff.A1-B_2.png". A pair lacking either
// sheet gets the path unchanged.
std::string pngPathFor(const std::string& path, const PairResult& pair, bool single) {
    if (single || !pair.sheet1 || !pair.sheet2)
        return path;
    const std::string part = "." + safeSheetName(pair.sheet1->name) + "-" + safeSheetName(pair.sheet2->name);
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, as in "out.d/diff", so the part goes at
    // the end.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + part;
    return path.substr(0, dot) + part + path.substr(dot);
}

// ---- the report

struct ReportWriter::Impl {
    static constexpr double kPageWidth = 842, kPageHeight = 595, kMargin = 36; // A4 landscape, points
    Sink sink;
    Surface pdf;
    cairo_t* cr = nullptr;
    std::string drawing1, drawing2;
    // Lets finish see that the report is still empty.
    bool anyPage = false;

    // The surface writes into the sink and the context draws on the surface: sink, pdf
    // and cr are made in that order, the order they are declared in.
    Impl(const std::string& path, std::string d1, std::string d2)
        : sink(path), pdf(cairo_pdf_surface_create_for_stream(toSink, &sink, kPageWidth, kPageHeight)),
          cr(cairo_create(pdf.get())), drawing1(std::move(d1)), drawing2(std::move(d2)) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    // Runs with a live context when the report is dropped before finish. The context goes first,
    // then the surface and the sink as members in reverse order, so the surface can still write
    // while it closes.
    ~Impl() {
        if (cr)
            cairo_destroy(cr);
    }
    // The sink's address is in the surface, and the context is owned: neither copied nor moved.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    Impl(Impl&&) = delete;
    Impl& operator=(Impl&&) = delete;

    // Not const: it draws on the report's page, which the context holds by pointer.
    // NOLINTNEXTLINE(readability-make-member-function-const)
    double line(double y, const std::string& text, double size) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_size(cr, size);
        cairo_move_to(cr, kMargin, y);
        cairo_show_text(cr, text.c_str());
        return y + size * 1.4;
    }
    // Returns where the page's own text starts: baselines at 50, 72.4 and 85 points, then 101.6.
    double header(const std::string& title) {
        double y = line(kMargin + 14, title, 16);
        y = line(y, "drawing 1: " + drawing1, 9);
        return line(y, "drawing 2: " + drawing2, 9) + 4;
    }
    void endPage() {
        cairo_show_page(cr);
        anyPage = true;
    }
};

ReportWriter::ReportWriter(std::string path, std::string drawing1, std::string drawing2)
    : path_(std::move(path)), impl_(std::make_unique<Impl>(path_, std::move(drawing1), std::move(drawing2))) {}

ReportWriter::~ReportWriter() = default;

// Both sheets must be present, as they are dereferenced unchecked. Each line moves y down, and the
// picture gets whatever height is left.
void ReportWriter::addPair(const PairResult& r, const PairPixels& pixels) {
    Impl& m = *impl_;
    double y = m.header(r.sheet1->name + " <-> " + r.sheet2->name + " (paired by " + pairedByText(r.pairedBy) + ")");
    std::string counts = std::to_string(r.width) + " x " + std::to_string(r.height) +
                         " px: " + std::to_string(r.additions) + " additions (green), " + std::to_string(r.removals) +
                         " removals (blue)";
    if (r.bothBlank())
        counts += "; both blank: not compared";
    else if (r.sheet1->blank || r.sheet2->blank)
        counts += r.sheet1->blank ? "; drawing 1 blank" : "; drawing 2 blank";
    y = m.line(y, counts, 11) + 4;
    const PairAnalysis& an = r.analysis;
    // An alignment that found no shift is not mentioned.
    if (an.shift && (an.shift->dx != 0 || an.shift->dy != 0))
        y = m.line(y, "compared with drawing 2's shift of " + describeShift(*an.shift) + " undone", 9);
    if (an.toleratedAdditions + an.toleratedRemovals + an.ignoredAdditions + an.ignoredRemovals > 0)
        y = m.line(y,
                   "tolerated " + std::to_string(an.toleratedAdditions + an.toleratedRemovals) + ", ignored " +
                       std::to_string(an.ignoredAdditions + an.ignoredRemovals) + " differing pixels",
                   9);
    if (an.suggestedShift)
        y = m.line(y, "drawing 2 appears shifted by " + describeShift(*an.suggestedShift) + " (--align)", 9);
    y = m.line(y, std::to_string(an.regions.size()) + " change regions, outlined in orange", 9);
    if (!r.files.empty())
        y = m.line(y, "result set: " + host::SplitPath(r.files.back()).file, 9) + 4;

    const Surface picture = differencePicture(pixels);
    const double boxW = Impl::kPageWidth - 2 * Impl::kMargin, boxH = Impl::kPageHeight - Impl::kMargin - y;
    // The smaller ratio keeps the proportions and fits both ways. With y at 150 the box is 770 x
    // 409 points, so 1000 x 800 pixels scale by min(0.77, 0.511) = 0.511.
    const double scale = std::min(boxW / pixels.drawing1.width, boxH / pixels.drawing1.height);
    cairo_save(m.cr);
    cairo_translate(m.cr, Impl::kMargin, y);
    cairo_scale(m.cr, scale, scale);
    cairo_set_source_surface(m.cr, picture.get(), 0, 0);
    // Shrinking by averaging keeps thin lines visible as grey rather than dropping them.
    cairo_pattern_set_filter(cairo_get_source(m.cr), CAIRO_FILTER_GOOD);
    cairo_paint(m.cr);
    // Back to page points, so the line widths and the 2 point margins below don't shrink with the
    // picture.
    cairo_restore(m.cr);
    // Regions are outlined a little outside their box, so that thin changes stay visible.
    cairo_set_source_rgb(m.cr, 1.0, 0.55, 0.0);
    cairo_set_line_width(m.cr, 0.75);
    for (const ReportedRegion& region : an.regions) {
        const analysis::Region& b = region.pixels;
        cairo_rectangle(m.cr, Impl::kMargin + b.x * scale - 2, y + b.y * scale - 2, b.width * scale + 4,
                        b.height * scale + 4);
    }
    cairo_stroke(m.cr);
    // A grey frame shows where the sheet ends, as its white would merge with the page.
    cairo_set_source_rgb(m.cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(m.cr, 0.5);
    cairo_rectangle(m.cr, Impl::kMargin, y, pixels.drawing1.width * scale, pixels.drawing1.height * scale);
    cairo_stroke(m.cr);
    m.endPage();
}

void ReportWriter::addNote(const std::string& title, const std::string& text) {
    const double y = impl_->header(title);
    impl_->line(y, text, 11);
    impl_->endPage();
}

void ReportWriter::finish() {
    Impl& m = *impl_;
    if (!m.anyPage)
        addNote("No sheet pair was compared", "");
    // Cleared so that ~Impl doesn't destroy the context a second time.
    cairo_destroy(m.cr);
    m.cr = nullptr;
    // Finishing sends the rest of the PDF through toSink, so write errors can still appear here.
    // The status is read before the surface is released, and the commit waits for both checks.
    cairo_surface_finish(m.pdf.get());
    const cairo_status_t status = cairo_surface_status(m.pdf.get());
    m.pdf.reset();
    m.sink.rethrow();
    if (status != CAIRO_STATUS_SUCCESS)
        throw automation::AutomationError(automation::err::PathFileAccess,
                                          "cannot write the report " + path_ + ": " + cairo_status_to_string(status));
    m.sink.file.commit();
}

} // namespace comparison
