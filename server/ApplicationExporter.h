#pragma once

#include "platform/automation/DispatchTable.h"

namespace server {

// Adds the D-Bus face of "Tavrello.Application" (interface
// org.tavrello.Tavrello.Application, signal evtTaskDone) to the exporter registry. It
// takes effect once the class itself is put into the class registry; until then
// CreateObject("Tavrello.Application") fails with error 429.
//
// `table` is the class's dispatch table: its members give the dispatch ids, and the
// host's add-in interface (ConnectToCorvane, DisconnectFromCorvane) is offered when the
// table has those members. Without it the ids of _Application are used.
void registerApplicationExporter(const automation::DispatchTable* table = nullptr);

} // namespace server
