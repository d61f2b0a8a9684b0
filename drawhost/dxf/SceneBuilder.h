#pragma once

// Expands a sheet's entities (through blocks, arrays, dimensions, multileaders and
// viewports) into a Scene: colours, layers, linetypes and lineweights resolved, curves
// kept exact.

#include "drawhost/dxf/Document.h"
#include "drawhost/dxf/Font.h"
#include "drawhost/dxf/Picture.h"
#include "drawhost/dxf/Scene.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace drawhost::dxf {

struct SceneSet {
    std::vector<std::vector<double>> dashes; // per linetype index of the document, on/off lengths
    int pdMode = 0;
    double pdSize = 0;
    bool psLtScale = true; // dashes in viewports keep their paper length
    std::vector<std::shared_ptr<const Picture>> pictures;
};

class SceneBuilder {
public:
    // `pictureOfImageDef` gives, by IMAGEDEF handle, the index of its picture in the
    // SceneSet, or -1 when the file could not be read (then only the frame is drawn).
    SceneBuilder(const Document& doc, const FontSet& fonts, std::string fileName,
                 std::map<std::string, int32_t> pictureOfImageDef = {});

    // `model` is the model space scene, needed to fill paper-space viewports.
    Scene build(const std::vector<const Entity*>& entities, double mmPerUnit, const Scene* model);
    SceneSet sceneSet() const;

private:
    struct Context;
    struct MLineShape;
    void addEntity(const Entity& e, const Context& ctx);

    // One builder per kind of entity data, the alternatives of EntityData: a new entity
    // is one more of these.
    void add(const Entity& e, const UnknownE& unknown, const Context& ctx);
    void add(const Entity& e, const LineE& line, const Context& ctx);
    void add(const Entity& e, const XLineE& line, const Context& ctx);
    void add(const Entity& e, const PointE& point, const Context& ctx);
    void add(const Entity& e, const CircleE& circle, const Context& ctx);
    void add(const Entity& e, const ArcE& arc, const Context& ctx);
    void add(const Entity& e, const EllipseE& ellipse, const Context& ctx);
    void add(const Entity& e, const PolylineE& polyline, const Context& ctx);
    void add(const Entity& e, const SplineE& spline, const Context& ctx);
    void add(const Entity& e, const QuadE& quad, const Context& ctx);
    void add(const Entity& e, const TextE& text, const Context& ctx);
    void add(const Entity& e, const MTextE& mtext, const Context& ctx);
    void add(const Entity& e, const InsertE& insert, const Context& ctx);
    void add(const Entity& e, const DimensionE& dimension, const Context& ctx);
    void add(const Entity& e, const LeaderE& leader, const Context& ctx);
    void add(const Entity& e, const HatchE& hatch, const Context& ctx);
    void add(const Entity& e, const ViewportE& viewport, const Context& ctx);
    void add(const Entity& e, const WipeoutE& wipeout, const Context& ctx);
    void add(const Entity& e, const ImageE& image, const Context& ctx);
    void add(const Entity& e, const MLineE& mline, const Context& ctx);
    void add(const Entity& e, const MLeaderE& mleader, const Context& ctx);
    void add(const Entity& e, const TableE& table, const Context& ctx);
    void add(const Entity& e, const ShapeE& shape, const Context& ctx);
    void add(const Entity& e, const ProxyE& proxy, const Context& ctx);

    void addBlock(const Entity& e, const std::string& name, const Affine& m, const Context& ctx);
    void addMeshEdges(const PolylineE& polyline, const Affine& m, Item it);
    void addUniformPolyline(const PolylineE& polyline, const Affine& m, Item it);
    void addTaperedSegment(const PolylineE& polyline, size_t i, const Affine& m, Item it);
    void addText(const Entity& e, const std::vector<struct PlacedRun>& runs, const Affine& m, const Context& ctx);
    void addMLineElement(const Entity& part, const MLineShape& shape, size_t element, const Context& inner);
    void addMLineCap(const Entity& part, const MLineShape& shape, size_t vertex, bool square, bool round, Vec2 outward,
                     const Context& inner);
    void addLeaderLine(const Entity& leader, const MLeaderE& mleader, const MLeaderBranch& branch,
                       const MLeaderLine& line, const Context& inner);
    void addArrow(const Entity& like, const std::string& blockRecord, Vec2 tip, Vec2 dir, double size,
                  const Context& ctx);
    void addTableGrid(const Entity& e, const TableE& table, const Context& inner);
    void addFill(const Entity& e, const std::vector<Vec2>& outline, const Affine& m, const Context& ctx,
                 int32_t rgb = -1);
    std::vector<std::vector<Vec2>> outlineOf(const Entity& e, const Context& ctx);
    void skip(const std::string& type) { ++scene_->skipped[type]; }

    Item styleOf(const Entity& e, const Context& ctx, double scale) const;
    bool visible(const Entity& e, const Context& ctx) const;
    int32_t effectiveLayer(const Entity& e, const Context& ctx) const;
    uint32_t colorOf(const EntityCommon& c, const Context& ctx) const;
    Context blockContext(const Entity& e, const Affine& m, const Context& ctx);
    const TextStyle* styleAt(int32_t index) const;
    std::string blockNameOf(const std::string& recordHandle) const;

    void beginPath(Item& it);
    void moveTo(Vec2 p);
    void lineTo(Vec2 p);
    void arcTo(Vec2 c, Vec2 u, Vec2 v, double t0, double t1);
    void endPath(Item& it);
    void addLinetypeMarks(Item it);
    // Where the marks of one linetype mark go along a path: from `first`, every `period`,
    // up to `total`, in pattern units of `scale`.
    struct PatternRepeat {
        double first = 0, period = 0, total = 0, scale = 0;
    };
    size_t addMarksAlong(const Item& it, const LinetypeMark& mark, const std::vector<Vec2>& path,
                         const PatternRepeat& repeat);
    void addLinetypeMark(const Item& it, const LinetypeMark& mark, const Affine& place, double height);
    void checkSize(uint32_t line);

    const Document& doc_;
    const FontSet& fonts_;
    std::string file_;
    std::map<std::string, int32_t> pictureOfImageDef_;
    int32_t standardStyle_ = -1; // what text without a style of its own is drawn in
    Scene* scene_ = nullptr;
    const Scene* model_ = nullptr;
    std::vector<size_t> activeBlocks_;
    std::map<std::pair<int32_t, int32_t>, int32_t> chainIndex_;
    const std::vector<const Entity*>* sheetEntities_ = nullptr;
    std::map<std::string, const Entity*> byHandle_; // the sheet's entities, made for the first clipped viewport
    uint32_t currentLine_ = 0;                      // of the entity being expanded, for errors
    bool ignoreVisibility_ = false;                 // outlining a clip boundary, which clips whatever its layer
};

} // namespace drawhost::dxf
