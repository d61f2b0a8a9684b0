#include "ApplicationExporter.h"

#include "ExporterRegistry.h"

namespace server {

using automation::InvokeKind;
using W = WireType;

namespace {
// Dispatch ids of _Application; the class's own dispatch table carries the same.
namespace id {
constexpr int32_t StartCompare = 0x60030000;
constexpr int32_t StartCompare2 = 0x60030001;
constexpr int32_t makeEvent = 0x60030004;
constexpr int32_t UpdateStartCompare = 0x60030009;
constexpr int32_t CompareDrawings = 0x6003000A;
} // namespace id
} // namespace

void registerApplicationExporter() {
    auto e = std::make_shared<ClassExporter>(QStringLiteral("Tavrello.Application"), QStringLiteral("_Application"),
                                             QStringLiteral("org.tavrello.Tavrello.Application"),
                                             QStringLiteral("Application"));
    // Slot order of _Application. The by-reference arguments are not changed by the
    // members, so the replies carry only the results.
    e->addMethod({QStringLiteral("StartCompare"), id::StartCompare, InvokeKind::Method, {}, W::None, {}});
    e->addMethod({QStringLiteral("StartCompare2"), id::StartCompare2, InvokeKind::Method,
                  {{QStringLiteral("obj"), W::Object}}, W::None, {}});
    e->addMethod({QStringLiteral("makeEvent"), id::makeEvent, InvokeKind::Method, {}, W::None, {}});
    e->addMethod({QStringLiteral("UpdateStartCompare"), id::UpdateStartCompare, InvokeKind::Method, {}, W::Int32, {}});
    e->addMethod({QStringLiteral("CompareDrawings"),
                  id::CompareDrawings,
                  InvokeKind::Method,
                  {{QStringLiteral("Filename1"), W::String},
                   {QStringLiteral("Filename2"), W::String},
                   {QStringLiteral("Results"), W::String},
                   {QStringLiteral("Options"), W::Int32}},
                  W::Int32,
                  {}});
    // FIXME: ConnectToCorvane((so) ThisCorvane, i Cookie) -> b and DisconnectFromCorvane() -> b
    // of CorvaneAddin come with the proxy through which a host in another process is
    // reached: ThisCorvane names an object of the host, not of this server. Until then
    // StartCompare2's obj, too, must be Nothing or an object of this server (else 13).
    ExporterRegistry::instance().add(std::move(e));
}

} // namespace server
