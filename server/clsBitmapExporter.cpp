/*
 * Builds the exporter for clsBitmap from the class's own member table and hands it to the shared
 * registry. BMInfo alone gets a reader of its own, which returns the whole structure as a typed
 * record.
 */
#include "clsBitmapExporter.h"

#include "ExporterRegistry.h"
#include "WireTypes.h"

#include "engine/clsBitmapDispatch.h"
#include "platform/automation/AutomationError.h"

namespace server {

namespace {

// The exporter passes the general object type, so the cast has to prove the class before BMInfo
// can be read; another class ends in TypeMismatch.
QVariant readBMInfo(automation::DispatchObject& object) {
    auto* bitmap = dynamic_cast<engine::clsBitmap*>(&object);
    if (!bitmap)
        throw automation::AutomationError(automation::err::TypeMismatch,
                                          "Type mismatch: BMInfo of an object that is no clsBitmap");
    return QVariant::fromValue(BitmapInfoRecord{bitmap->BMInfo()});
}

} // namespace

void registerClsBitmapExporter() {
    auto e =
        std::make_shared<ClassExporter>(QStringLiteral("Tavrello.clsBitmap"), QStringLiteral("_clsBitmap"),
                                        QStringLiteral("org.tavrello.Tavrello.clsBitmap"), QStringLiteral("clsBitmap"));
    // The members' own rows, in slot order; optional arguments are always passed.
    e->addMembers(engine::clsBitmapMembers(), {{QStringLiteral("BMInfo"), WireType::BitmapInfo, readBMInfo}});
    ExporterRegistry::instance().add(std::move(e));
}

} // namespace server
