#pragma once

namespace server {

// Adds the D-Bus face of "Tavrello.clsBitmap" (interface org.tavrello.Tavrello.clsBitmap)
// to the exporter registry.
void registerClsBitmapExporter();

} // namespace server
