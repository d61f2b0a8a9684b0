#include "ApplicationExporter.h"

#include "ExporterRegistry.h"

namespace server {

using automation::InvokeKind;
using W = WireType;

namespace {

struct Member {
    const char* name;
    int32_t dispid; // of _Application; 0 for CorvaneAddin, whose ids come from the table only
    WireType result;
    std::vector<WireArg> args;
    AddinHooks::Call call = {};
};

} // namespace

void registerApplicationExporter(const automation::DispatchTable* table, AddinHooks hooks) {
    auto e = std::make_shared<ClassExporter>(QStringLiteral("Tavrello.Application"), QStringLiteral("_Application"),
                                             QStringLiteral("org.tavrello.Tavrello.Application"),
                                             QStringLiteral("Application"));
    // Slot order of _Application, then CorvaneAddin. The by-reference arguments are not
    // changed by the members, so the replies carry only the results.
    const Member members[] = {
        {"StartCompare", 0x60030000, W::None, {}},
        // The caller's own object, kept and not used: Nothing, an object of this server or
        // one of the caller's process.
        {"StartCompare2", 0x60030001, W::None, {{"obj", W::PeerObject}}},
        {"makeEvent", 0x60030004, W::None, {}},
        {"UpdateStartCompare", 0x60030009, W::Int32, {}},
        {"CompareDrawings",
         0x6003000A,
         W::Int32,
         {{"Filename1", W::String}, {"Filename2", W::String}, {"Results", W::String}, {"Options", W::Int32}}},
        // The host's application object, which must belong to the caller (else 5); it is
        // reached through a proxy of org.corvane.Application.
        {"ConnectToCorvane",
         0,
         W::Bool,
         {{"ThisCorvane", W::PeerObject, false, QStringLiteral("org.corvane.Application")}, {"Cookie", W::Int32}},
         hooks.connectToCorvane},
        {"DisconnectFromCorvane", 0, W::Bool, {}, hooks.disconnectFromCorvane},
    };
    for (const auto& m : members) {
        int32_t dispid = m.dispid;
        const automation::DispatchMember* d = table ? table->findByName(m.name) : nullptr;
        if (d)
            dispid = d->dispid;
        else if ((table && !m.call) || (dispid == 0 && !m.call))
            continue; // neither in the table nor reachable through a hook
        ExportedMethod method{QString::fromLatin1(m.name), dispid, InvokeKind::Method, m.args, m.result, {}};
        if (!d)
            method.call = m.call; // outside the dispatch table: not reachable through Invoke
        e->addMethod(std::move(method));
    }
    ExporterRegistry::instance().add(std::move(e));
}

} // namespace server
