/*
 * Turns a FreeCAD document into an in-memory drawing whose sheets are the pages of one FreeCAD
 * run. The opening function starts the run, parses its JSON answer and builds one page record per
 * entry: the views read from DXF into a scene, and the template, if there is one, opened as a
 * drawing of its own. Rendering then needs no further FreeCAD run: it paints the template or plain
 * white first and draws the scene over it with cairo. One font set serves both the building of the
 * scenes and their drawing, so the drawing object shares ownership of it.
 */
#include "FreecadDrawing.h"

#include "FreecadExportScript.h"
#include "FreecadRun.h"
#include "drawhost/drawing/FitRect.h"
#include "drawhost/drawing/Raster.h"
#include "drawhost/interface/DrawingErrors.h"
#include "drawhost/interface/DrawingFormats.h"

#include "drawhost/dxf/DocumentReader.h"
#include "drawhost/dxf/DxfLimits.h"
#include "drawhost/dxf/Font.h"
#include "drawhost/dxf/Renderer.h"
#include "drawhost/dxf/SceneBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cairo.h>

#include <climits>
#include <fstream>
#include <unistd.h>

namespace drawhost {

namespace {

// A page's views and dimensions as FreeCAD wrote them to DXF, expanded once at opening.
// Coordinates are millimetres on the paper, from its bottom-left corner, y up.
struct PageViews {
    dxf::SceneSet set;
    dxf::Scene scene;
};

// The paper size and the template are set together by readPage: either both sizes are positive and
// templ was opened, or both stay 0 and the scene's bounds take the paper's place.
struct FreecadPage {
    SheetInfo info;
    double paperWidthMm = 0; // 0: no template, the views' extents are the sheet
    double paperHeightMm = 0;
    std::unique_ptr<Drawing> templ; // the template through the SVG module; may be null
    PageViews views;
};

std::string readWhole(const std::string& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw DrawingError(errc::Unreadable, "cannot read the export of " + name);
    // The stream was opened at its end, so the position is the file's size; it is checked against
    // the limit before that much memory is allocated.
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<size_t>(size) > dxf::kMaxFileBytes)
        throw DrawingError(errc::OutOfMemory, "the export of " + name + " is larger than " +
                                                  std::to_string(dxf::kMaxFileBytes >> 20) + " MiB");
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    // A read that comes up short sets the stream's fail state and throws, so a partial export
    // never reaches the DXF reader.
    if (!in.read(text.data(), size))
        throw DrawingError(errc::Unreadable, "cannot read the export of " + name);
    return text;
}

// FreeCAD runs in a folder of its own, so a relative path would name another file there.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    // If the working folder can't be determined, the path goes on unchanged.
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// A file the script names must lie in the run's folder: a bare file name.
std::string fileInFolder(const std::string& folder, const QJsonValue& name, const std::string& subject) {
    // A missing or non-string value becomes an empty string here, which the next check refuses.
    // "page.dxf" passes; "../page.dxf" and "sub/page.dxf" fail on the slash.
    const std::string file = name.toString().toStdString();
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
        throw DrawingError(errc::RenderFailed, "FreeCAD's answer for " + subject + " names a file outside its folder");
    return folder + "/" + file;
}

// A kind that is absent or not listed here counts as a failed rendering.
int32_t errorCode(const QString& kind) {
    if (kind == QLatin1String("damaged"))
        return errc::Corrupt;
    if (kind == QLatin1String("no-pages"))
        return errc::NoSheets;
    return errc::RenderFailed;
}

std::string jobText(const std::string& path, bool recompute, const std::string& folder) {
    const QJsonObject job{{"action", "export"},
                          {"document", QString::fromStdString(path)},
                          {"recompute", recompute},
                          {"folder", QString::fromStdString(folder)}};
    // The JSON writer escapes quotes and backslashes, so no character in the path can break out of
    // its string value.
    return QJsonDocument(job).toJson(QJsonDocument::Compact).toStdString();
}

class FreecadDrawing final : public Drawing {
public:
    FreecadDrawing(std::vector<FreecadPage> pages, size_t current, std::shared_ptr<const dxf::FontSet> font)
        : pages_(std::move(pages)), current_(current), font_(std::move(font)) {}

    std::vector<SheetInfo> sheets() const override {
        // Same order as pages_, so a position in this list is the index render() takes.
        std::vector<SheetInfo> out;
        for (const auto& p : pages_)
            out.push_back(p.info);
        return out;
    }

    size_t initialSheet() const override { return current_; }

    void render(size_t index, RasterView target) const override {
        if (index >= pages_.size())
            throw DrawingError(errc::NoSuchSheet, "there is no page " + std::to_string(index) + " (the document has " +
                                                      std::to_string(pages_.size()) + ")");
        const FreecadPage& page = pages_[index];
        if (page.templ)
            page.templ->render(0, target);
        else
            fillWhite(target);
        drawViews(page, target);
    }

private:
    // The views go onto the picture as it is (the template under them), placed on the
    // paper as the template is: fitted with its aspect kept and centred.
    void drawViews(const FreecadPage& page, RasterView target) const {
        const dxf::Bounds& b = page.views.scene.bounds;
        dxf::Affine paperToPixels;
        if (page.paperWidthMm > 0 && page.paperHeightMm > 0) {
            const FitRect fit = fitCentred(page.paperWidthMm, page.paperHeightMm, target.width, target.height);
            // Negating the vertical scale turns y-up paper into top-down rows. With scale 2, no
            // offset and paper 297 mm high, y = 0 lands on row 594 and y = 297 on row 0.
            paperToPixels = {fit.scale, 0, 0, -fit.scale, fit.leftPx, fit.topPx + page.paperHeightMm * fit.scale};
        } else if (!b.empty()) {
            const FitRect fit = fitCentred(b.maxX - b.minX, b.maxY - b.minY, target.width, target.height);
            // Shifts the bounds' top left corner onto the fitted rectangle's: with scale 2 and
            // maxY 50, y = 50 gives topPx + 100 - 100 = topPx.
            paperToPixels = {
                fit.scale, 0, 0, -fit.scale, fit.leftPx - b.minX * fit.scale, fit.topPx + b.maxY * fit.scale};
        } else {
            return;
        }
        // Written as a negation so that a NaN scale is turned away along with zero and negative
        // ones.
        if (!(paperToPixels.a > 0))
            return;
        // Cairo draws straight into the caller's pixels and doesn't own them. Its stride is in
        // bytes, the raster's in 4-byte pixels, hence the factor.
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target.pixels), CAIRO_FORMAT_RGB24,
                                                target.width, target.height, target.stride * 4);
        cairo_t* cr = cairo_create(surface);
        // Drawing::render promises an aliased picture.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        dxf::renderScene(page.views.scene, page.views.set, *font_, paperToPixels, paperToPixels.a, nullptr,
                         dxf::RenderTarget{cr, target.width, target.height});
        // An error sticks to the cairo context, so one check after drawing covers the calls before
        // it, including a failed creation. It must be read before the context is destroyed, and
        // the throw waits until both objects are released.
        const cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS)
            throw DrawingError(errc::RenderFailed,
                               "drawing page '" + page.info.name + "' failed: " + cairo_status_to_string(status));
    }

    std::vector<FreecadPage> pages_;
    size_t current_;
    std::shared_ptr<const dxf::FontSet> font_;
};

PageViews readViews(const std::string& dxfPath, const std::string& name, const dxf::FontSet& font) {
    const std::string text = readWhole(dxfPath, name);
    const dxf::Document doc = dxf::readDocument(text, name);
    // TechDraw writes everything into model space; every entity is the page's.
    std::vector<const dxf::Entity*> entities;
    // These are pointers into doc.entities, so doc must stay alive and unchanged while the builder
    // uses them.
    entities.reserve(doc.entities.size());
    for (const auto& e : doc.entities)
        entities.push_back(&e);
    dxf::SceneBuilder builder(doc, font, name);
    PageViews views;
    views.scene = builder.build(entities, 1.0, nullptr);
    views.set = builder.sceneSet();
    return views;
}

FreecadPage readPage(const QJsonObject& record, const std::string& folder, const std::string& path,
                     const dxf::FontSet& font) {
    FreecadPage page;
    page.info.name = record.value("name").toString().toStdString();
    page.info.units = "mm";
    const std::string subject = path + ", page '" + page.info.name + "'";
    page.views = readViews(fileInFolder(folder, record.value("dxf"), path), subject, font);
    // Missing or non-numeric sizes read as 0, which sends the page down the path without a
    // template.
    const double w = record.value("width").toDouble(), h = record.value("height").toDouble();
    if (record.value("template").isString() && w > 0 && h > 0) {
        page.templ = openDrawing(fileInFolder(folder, record.value("template"), path));
        page.paperWidthMm = w;
        page.paperHeightMm = h;
    }
    if (page.paperWidthMm > 0) {
        page.info.width = page.paperWidthMm;
        page.info.height = page.paperHeightMm;
    } else {
        const dxf::Bounds& b = page.views.scene.bounds;
        // Bounds from x 10 to 110 and y 20 to 70 give a sheet of 100 x 50. A page with nothing on
        // it gets a 1 x 1 size and is flagged empty; a page with a template never is, even without
        // views.
        page.info.width = b.empty() ? 1 : b.maxX - b.minX;
        page.info.height = b.empty() ? 1 : b.maxY - b.minY;
        page.info.empty = b.empty();
    }
    return page;
}

} // namespace

std::unique_ptr<Drawing> openFreecadDrawing(const std::string& path, bool recompute) {
    const std::string program = findFreecadProgram();
    if (program.empty())
        throw DrawingError(errc::UnsupportedFormat,
                           path + ": FreeCAD documents need FreeCAD, and its command-line program (freecadcmd or "
                                  "FreeCADCmd) is not on PATH (scripts/install-deps --freecad installs it)");
    // Its destructor deletes the folder with the exported files, so it has to outlive the readPage
    // calls below. It is created only once a program has been found.
    FreecadRun run;
    const std::string answer = run.run(program, kFreecadExportScript, jobText(absolute(path), recompute, run.folder()),
                                       path, freecadTimeLimit());
    QJsonParseError parseError{};
    const QJsonObject result = QJsonDocument::fromJson(QByteArray::fromStdString(answer), &parseError).object();
    // A failed parse leaves result an empty object, so this test must come before the lookups, or
    // bad JSON would be reported as a document without pages.
    if (parseError.error != QJsonParseError::NoError)
        throw DrawingError(errc::RenderFailed,
                           "FreeCAD's answer for " + path + " is not JSON: " + parseError.errorString().toStdString());
    const std::string version = result.value("freecad").toString().toStdString();
    if (result.contains("error"))
        throw DrawingError(errorCode(result.value("kind").toString()),
                           result.value("error").toString().toStdString() + " (FreeCAD " + version + ")");
    const QJsonArray records = result.value("pages").toArray();
    if (records.isEmpty())
        throw DrawingError(errc::NoSheets, path + " has no TechDraw pages");
    auto font = std::make_shared<const dxf::FontSet>();
    std::vector<FreecadPage> pages;
    // An exception from one page ends the whole opening; no partial drawing is returned.
    for (const auto& record : records)
        pages.push_back(readPage(record.toObject(), run.folder(), path, *font));
    const int current = result.value("current").toInt();
    // With 3 pages, 0 to 2 are kept, while -1 or 3 falls back to the first page; a missing value
    // also reads as 0. The list is known not to be empty here, so index 0 exists.
    return std::make_unique<FreecadDrawing>(
        std::move(pages), current >= 0 && current < records.size() ? size_t(current) : 0, std::move(font));
}

} // namespace drawhost
