#pragma once

#include "platform/automation/DispatchObject.h"

#include <string>

namespace engine {

// The converter under "corvaneClasses.clsGrfConvert": set InFileName (a 24-bit BMP)
// and OutFileName, then call BMPtoCBF (docs/cbf.md) or makeGIF (GIF89a). Errors of
// reading and writing reach the caller as AutomationErrors; an output file is
// written in full or not at all.
class clsGrfConvert final : public automation::DispatchObject {
public:
    std::string InFileName;
    std::string OutFileName;

    // They read the two names and write a file; the converter itself stays as it is.
    void BMPtoCBF() const;
    void makeGIF() const;

    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;
};

// Puts "corvaneClasses.clsGrfConvert" into the class registry.
void registerConverterClass();

} // namespace engine
