#pragma once

#include "platform/automation/DispatchObject.h"
#include "platform/automation/DispatchTable.h"

#include <functional>
#include <vector>

namespace server {

// The host's add-in interface (CorvaneAddin) of the class, which its dispatch table does
// not carry: how the D-Bus methods ConnectToCorvane and DisconnectFromCorvane reach it.
// Arguments come in declared order (ThisCorvane a proxy of the caller's host, or Empty).
struct AddinHooks {
    using Call = std::function<automation::Variant(automation::DispatchObject&, std::vector<automation::Variant>&)>;
    Call connectToCorvane;
    Call disconnectFromCorvane;
};

// Adds the D-Bus face of "Tavrello.Application" (interface
// org.tavrello.Tavrello.Application, signal evtTaskDone) to the exporter registry. It
// takes effect once the class itself is in the class registry; until then
// CreateObject("Tavrello.Application") fails with error 429.
//
// `table` is the class's dispatch table: its members give the dispatch ids (without it
// the ids of _Application are used). ConnectToCorvane and DisconnectFromCorvane are
// offered when the table has them or `hooks` supplies them.
void registerApplicationExporter(const automation::DispatchTable* table = nullptr, AddinHooks hooks = {});

} // namespace server
