#pragma once

// Expands a sheet's entities (through blocks, arrays, dimensions and viewports) into a
// Scene: colours, layers, linetypes and lineweights resolved, curves kept exact.

#include "drawhost/dxf/Document.h"
#include "drawhost/dxf/Font.h"
#include "drawhost/dxf/Scene.h"

#include <string>
#include <vector>

namespace drawhost::dxf {

struct SceneSet {
    std::vector<std::vector<double>> dashes; // per linetype index of the document, on/off lengths
    int pdMode = 0;
    double pdSize = 0;
};

class SceneBuilder {
public:
    SceneBuilder(const Document& doc, const Font& font, const std::string& fileName);

    // `model` is the model space scene, needed to fill paper-space viewports.
    Scene build(const std::vector<const Entity*>& entities, double mmPerUnit, const Scene* model);
    SceneSet sceneSet() const;

private:
    struct Context;
    void addEntity(const Entity& e, const Context& ctx);
    void addInsert(const Entity& e, const InsertE& ins, const Context& ctx);
    void addBlock(const Entity& e, const std::string& name, const Affine& m, const Context& ctx);
    void addPolyline(const Entity& e, const PolylineE& pl, const Context& ctx);
    void addHatch(const Entity& e, const HatchE& h, const Context& ctx);
    void addText(const Entity& e, const std::vector<struct PlacedRun>& runs, const Affine& m, const Context& ctx);

    Item styleOf(const Entity& e, const Context& ctx, double scale) const;
    bool visible(const Entity& e, const Context& ctx) const;
    int32_t effectiveLayer(const Entity& e, const Context& ctx) const;
    uint32_t colorOf(const EntityCommon& c, const Context& ctx) const;

    void beginPath(Item& it);
    void moveTo(Vec2 p);
    void lineTo(Vec2 p);
    void arcTo(Vec2 c, Vec2 u, Vec2 v, double t0, double t1);
    void endPath(Item& it);
    void checkSize(uint32_t line);

    const Document& doc_;
    const Font& font_;
    std::string file_;
    Scene* scene_ = nullptr;
    const Scene* model_ = nullptr;
    std::vector<size_t> activeBlocks_;
    uint32_t currentLine_ = 0; // of the entity being expanded, for errors
};

} // namespace drawhost::dxf
