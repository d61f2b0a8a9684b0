#include "drawhost/dxf/DxfDrawing.h"

#include "drawhost/dxf/DocumentReader.h"
#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"
#include "drawhost/dxf/Font.h"
#include "drawhost/dxf/Picture.h"
#include "drawhost/dxf/Renderer.h"
#include "drawhost/dxf/SceneBuilder.h"
#include "engine/PixelBuffer.h"
#include "engine/ReadableFile.h"

#include <cairo.h>
#include <new>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace drawhost::dxf {

namespace {

struct Units {
    const char* name;
    double mm;
};

// $INSUNITS codes; 0 (unitless) is taken as millimetres for lineweights.
Units unitsOf(int insUnits) {
    switch (insUnits) {
    case 1:
        return {"in", 25.4};
    case 2:
        return {"ft", 304.8};
    case 3:
        return {"mi", 1609344};
    case 4:
        return {"mm", 1};
    case 5:
        return {"cm", 10};
    case 6:
        return {"m", 1000};
    case 7:
        return {"km", 1e6};
    case 8:
        return {"uin", 2.54e-5};
    case 9:
        return {"mil", 0.0254};
    case 10:
        return {"yd", 914.4};
    case 11:
        return {"A", 1e-7};
    case 12:
        return {"nm", 1e-6};
    case 13:
        return {"um", 1e-3};
    case 14:
        return {"dm", 100};
    case 15:
        return {"dam", 1e4};
    case 16:
        return {"hm", 1e5};
    default:
        return {"unitless", 1};
    }
}

struct Sheet {
    std::string name;
    Scene scene;
    const char* units = "mm";
    bool paper = false;
    bool empty = false; // holds nothing but, at most, the layout's own viewport
    Bounds paperLimits; // sheet units; empty unless the header gives the paper
};

// Nothing to draw: the layout's own viewport (id 1) stands for the paper itself.
bool holdsNothing(const std::vector<const Entity*>& entities) {
    return std::all_of(entities.begin(), entities.end(), [](const Entity* e) {
        const auto* vp = std::get_if<Boxed<ViewportE>>(&e->data);
        return vp && vp->get().id == 1;
    });
}

// The IMAGEDEF handles that IMAGE entities use, in the drawing and its blocks.
void collectImageDefs(const std::vector<Entity>& entities, std::set<std::string>& out) {
    for (const Entity& e : entities)
        if (const auto* img = std::get_if<Boxed<ImageE>>(&e.data))
            out.insert(img->get().imageDef);
}

class DxfDrawing final : public drawhost::Drawing {
public:
    // `path` is where the file lies, for the pictures it names; none: no pictures.
    DxfDrawing(std::string_view text, const std::string& name, const std::string* path) : name_(name) {
        Document doc = readDocument(text, name);
        set_ = SceneBuilder(doc, fonts_, name).sceneSet();
        loadPictures(doc, path);
        buildSheets(doc);
    }

    std::vector<SheetInfo> sheets() const override {
        std::vector<SheetInfo> out;
        for (const Sheet& s : sheets_) {
            Bounds b = viewOf(s);
            SheetInfo info{s.name, b.maxX - b.minX, b.maxY - b.minY, s.units};
            info.empty = s.empty;
            info.skipped = s.scene.skipped;
            out.push_back(std::move(info));
        }
        return out;
    }

    size_t initialSheet() const override { return initial_; }

    void render(size_t index, RasterView target) const override { draw(index, target, false); }

    // Renders into a raster of our own in huge pages (a PixelBuffer, so that a run that
    // recycles them reuses it) and hands its rows over: at 4500 x 3375 faulting in a
    // 60 MB raster page by page costs more than the drawing. A few threads make it white
    // at once: where the kernel must first compact memory for the huge pages, as after a
    // program that used much of it, faulting them in on one thread took 60 to 90 ms
    // instead of 5.
    bool renderRows(size_t index, int32_t width, int32_t height,
                    const std::function<void(const RowSource&)>& consume) const override {
        if (width <= 0 || height <= 0)
            return false;
        engine::PixelBuffer raster;
        try {
            raster = engine::PixelBuffer(size_t(width) * size_t(height) * 4, false, engine::PixelBuffer::Use::Scratch);
        } catch (const std::bad_alloc&) {
            return false;
        }
        fillWhite(raster.data(), raster.size());
        auto* pixels = reinterpret_cast<uint32_t*>(raster.data());
        draw(index, RasterView{pixels, width, height, width}, true);
        RowSource rows;
        rows.width = width;
        rows.height = height;
        rows.bytesPerPixel = 4;
        rows.row = [pixels, width](int32_t yFromTop, int32_t& left, int32_t& count) {
            left = 0;
            count = width;
            return reinterpret_cast<const uint8_t*>(pixels + size_t(yFromTop) * size_t(width));
        };
        consume(rows);
        return true;
    }

private:
    // 0xFF in every byte: the white that cairo paints on an RGB24 surface, X byte and all.
    static void fillWhite(unsigned char* bytes, size_t count) {
        constexpr size_t kPage = 4096;
        size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
        size_t slice = (count / threads + kPage - 1) / kPage * kPage;
        std::vector<std::thread> helpers;
        for (size_t from = slice; from < count; from += slice)
            helpers.emplace_back([=] { std::memset(bytes + from, 0xFF, std::min(slice, count - from)); });
        std::memset(bytes, 0xFF, std::min(slice, count));
        for (std::thread& helper : helpers)
            helper.join();
    }

    // `white`: the raster is white already.
    void draw(size_t index, RasterView target, bool white) const {
        if (index >= sheets_.size())
            throw dxfError(kErrSheetIndex, name_ + ": there is no sheet " + std::to_string(index) +
                                               " (the drawing has " + std::to_string(sheets_.size()) + ")");
        if (!target.pixels || target.width <= 0 || target.height <= 0 || target.stride < target.width)
            throw dxfError(kErrRender, name_ + ": invalid raster " + std::to_string(target.width) + " x " +
                                           std::to_string(target.height));
        const Sheet& sheet = sheets_[index];
        Bounds view = viewOf(sheet);
        Affine sheetToPixels = fit(view, target.width, target.height);
        double pxPerMm = sheetToPixels.meanScale() / sheet.scene.mmPerUnit;
        const Scene* model = sheet.paper ? &sheets_[0].scene : nullptr;
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target.pixels), CAIRO_FORMAT_RGB24,
                                                target.width, target.height, target.stride * 4);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        if (!white) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
        }
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        RenderTarget rt{cr, target.width, target.height};
        renderScene(sheet.scene, set_, fonts_, sheetToPixels, pxPerMm, model, rt);
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS)
            throw dxfError(kErrRender,
                           name_ + (rt.failedAtLine != 0 ? ": line " + std::to_string(rt.failedAtLine) : "") +
                               ": drawing sheet '" + sheet.name + "' failed: " + cairo_status_to_string(status));
    }

    // The paper where the header gives it, grown to take in whatever is drawn beyond
    // it; else the drawn extents, or a unit square when nothing is drawn.
    static Bounds viewOf(const Sheet& s) {
        Bounds b = s.scene.bounds;
        if (!s.paperLimits.empty())
            b.add(s.paperLimits);
        if (b.empty()) {
            b = Bounds{};
            b.add(Vec2{0, 0});
            b.add(Vec2{1, 1});
        }
        return b;
    }

    // Pixels per sheet unit; a sheet without width or height is fitted by the other.
    static double fitScale(double ew, double eh, double availW, double availH) {
        if (ew <= 0 && eh <= 0)
            return 1;
        if (ew <= 0)
            return availH / eh;
        if (eh <= 0)
            return availW / ew;
        return std::min(availW / ew, availH / eh);
    }

    // Sheet units to pixels from the top-left: aspect kept, centred, pixel centres of the
    // outermost rows and columns on the extents so that border lines are drawn.
    static Affine fit(const Bounds& b, int w, int h) {
        double ew = b.maxX - b.minX, eh = b.maxY - b.minY;
        double availW = std::max(1, w - 1), availH = std::max(1, h - 1);
        const double s = fitScale(ew, eh, availW, availH);
        double ox = 0.5 + (availW - ew * s) / 2, oy = 0.5 + (availH - eh * s) / 2;
        // x' = ox + (x - minX) s, y' = oy + (maxY - y) s
        return Affine{s, 0, 0, -s, ox - b.minX * s, oy + b.maxY * s};
    }

    // Reads the picture of every IMAGEDEF an IMAGE uses, within the pixel budget; one
    // that can't be read is left out, and its images draw their frame.
    void loadPictures(const Document& doc, const std::string* path) {
        std::set<std::string> used;
        collectImageDefs(doc.entities, used);
        for (const Block& b : doc.blocks)
            collectImageDefs(b.entities, used);
        std::vector<std::string> folders = pictureFoldersFromEnvironment();
        int64_t pixels = 0;
        for (const std::string& handle : used) {
            auto def = doc.imageDefs.find(handle);
            if (!path || def == doc.imageDefs.end() || pixels >= kMaxPicturePixelsTotal) {
                pictureOfImageDef_[handle] = -1;
                continue;
            }
            PictureResult r = loadPicture(*path, def->second.fileName, folders);
            if (!r.picture || pixels + int64_t(r.picture->width) * r.picture->height > kMaxPicturePixelsTotal) {
                pictureOfImageDef_[handle] = -1;
                continue;
            }
            pixels += int64_t(r.picture->width) * r.picture->height;
            pictureOfImageDef_[handle] = int32_t(set_.pictures.size());
            set_.pictures.push_back(std::move(r.picture));
        }
    }

    void buildSheets(const Document& doc) {
        SceneBuilder builder(doc, fonts_, name_, pictureOfImageDef_);
        const std::string activePaperRecord = activePaperRecordOf(doc);

        std::vector<const Entity*> modelEntities, activePaper;
        for (const Entity& e : doc.entities) {
            bool paper = e.common.paperSpace || (!activePaperRecord.empty() && e.common.owner == activePaperRecord);
            (paper ? activePaper : modelEntities).push_back(&e);
        }
        Units modelUnits = unitsOf(doc.header.insUnits);
        Sheet model;
        model.name = "Model";
        model.units = modelUnits.name;
        model.scene = builder.build(modelEntities, modelUnits.mm, nullptr);
        model.empty = modelEntities.empty();
        sheets_.push_back(std::move(model));

        bool activeUsed = false;
        for (const Layout* l : paperLayoutsOf(doc)) {
            auto rec = doc.blockRecords.find(l->blockRecord);
            bool active = (rec != doc.blockRecords.end() && rec->second == "*PAPER_SPACE") ||
                          (rec == doc.blockRecords.end() && !activeUsed && activePaperRecord.empty());
            if (active) {
                activeUsed = true;
                activeIndex_ = sheets_.size();
                addLayoutSheet(builder, *l, activePaper);
            } else {
                addLayoutSheet(builder, *l, layoutBlockEntities(doc, rec));
            }
        }
        if (!activeUsed && !activePaper.empty())
            addR12PaperSheet(builder, doc.header, activePaper);
        initial_ = initialSheetOf(doc.header);
    }

    // Which block record holds the active paper space (its handle; empty when none does).
    static std::string activePaperRecordOf(const Document& doc) {
        std::string activePaperRecord;
        for (const auto& [handle, blockName] : doc.blockRecords)
            if (blockName == "*PAPER_SPACE")
                activePaperRecord = handle;
        return activePaperRecord;
    }

    // The paper layouts in the order of their tabs.
    static std::vector<const Layout*> paperLayoutsOf(const Document& doc) {
        std::vector<const Layout*> layouts;
        for (const Layout& l : doc.layouts) {
            auto rec = doc.blockRecords.find(l.blockRecord);
            bool isModel =
                upperName(l.name) == "MODEL" || (rec != doc.blockRecords.end() && rec->second == "*MODEL_SPACE");
            if (!isModel)
                layouts.push_back(&l);
        }
        std::stable_sort(layouts.begin(), layouts.end(), [](const Layout* a, const Layout* b) {
            return a->tabOrder != b->tabOrder ? a->tabOrder < b->tabOrder : a->name < b->name;
        });
        return layouts;
    }

    // The entities of the block that a layout other than the active one draws.
    static std::vector<const Entity*> layoutBlockEntities(const Document& doc,
                                                          std::map<std::string, std::string>::const_iterator rec) {
        std::vector<const Entity*> entities;
        if (rec == doc.blockRecords.end())
            return entities;
        auto bi = doc.blockIndex.find(rec->second);
        if (bi != doc.blockIndex.end())
            for (const Entity& e : doc.blocks[bi->second].entities)
                entities.push_back(&e);
        return entities;
    }

    void addLayoutSheet(SceneBuilder& builder, const Layout& l, const std::vector<const Entity*>& entities) {
        Sheet s;
        s.name = l.name;
        s.paper = true;
        s.units = l.paperUnits == 0 ? "in" : l.paperUnits == 2 ? "px" : "mm";
        double mm = l.paperUnits == 0 ? 25.4 : 1;
        s.scene = builder.build(entities, mm, &sheets_[0].scene);
        s.empty = holdsNothing(entities);
        sheets_.push_back(std::move(s));
    }

    // R12 files have paper space entities but no LAYOUT objects.
    void addR12PaperSheet(SceneBuilder& builder, const Header& header, const std::vector<const Entity*>& entities) {
        Sheet s;
        s.name = "Layout1";
        s.paper = true;
        s.scene = builder.build(entities, 1, &sheets_[0].scene);
        s.empty = holdsNothing(entities);
        s.paperLimits = paperLimitsOf(header);
        activeIndex_ = sheets_.size();
        sheets_.push_back(std::move(s));
    }

    // Without LAYOUT objects the header's paper limits are the only paper size there is.
    static Bounds paperLimitsOf(const Header& h) {
        Bounds b;
        if (h.hasPaperLimits && h.pLimMax.x > h.pLimMin.x && h.pLimMax.y > h.pLimMin.y) {
            b.add(h.pLimMin);
            b.add(h.pLimMax);
        }
        return b;
    }

    // Model, or the active layout when $TILEMODE is 0; an empty sheet is never current,
    // so then Model, or the first sheet that holds something (Model when none does).
    size_t initialSheetOf(const Header& h) const {
        size_t chosen = 0;
        if (h.tileMode == 0 && sheets_.size() > 1)
            chosen = activeIndex_ ? activeIndex_ : 1;
        if (!sheets_[chosen].empty)
            return chosen;
        for (size_t i = 0; i < sheets_.size(); ++i)
            if (!sheets_[i].empty)
                return i;
        return 0;
    }

    std::string name_;
    FontSet fonts_;
    SceneSet set_;
    std::map<std::string, int32_t> pictureOfImageDef_;
    std::vector<Sheet> sheets_;
    size_t initial_ = 0;
    size_t activeIndex_ = 0;
};

} // namespace

std::unique_ptr<drawhost::Drawing> openDxfText(std::string_view text, const std::string& name) {
    return std::make_unique<DxfDrawing>(text, name, nullptr);
}

std::unique_ptr<drawhost::Drawing> openDxfText(std::string_view text, const std::string& name,
                                               const std::string& path) {
    return std::make_unique<DxfDrawing>(text, name, &path);
}

std::unique_ptr<drawhost::Drawing> openDxfDrawing(const std::string& path) {
    // A FIFO or device is refused at once, never waited for.
    const engine::ReadableFile file(path);
    if (!file)
        throw dxfError(file.failure() == engine::ReadableFile::Failure::Missing ? kErrFileNotFound : kErrNotDxf,
                       file.message(path));
    if (file.size() > kMaxFileBytes)
        throw dxfError(kErrLimit, path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    std::string text;
    // Read into room for the whole file, not a string that doubles as it grows.
    text.reserve(size_t(file.size()));
    int error = 0;
    if (!file.readAll(text, kMaxFileBytes, error)) {
        if (error == EFBIG)
            throw dxfError(kErrLimit, path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
        throw dxfError(kErrNotDxf, path + ": read error: " + std::strerror(error));
    }
    return openDxfText(text, path, path);
}

} // namespace drawhost::dxf
