#pragma once

namespace server {

// Adds the D-Bus face of "Tavrello.Application" (interface
// org.tavrello.Tavrello.Application, signal evtTaskDone) to the exporter registry. It
// takes effect once the class itself is put into the class registry; until then
// CreateObject("Tavrello.Application") fails with error 429.
void registerApplicationExporter();

} // namespace server
