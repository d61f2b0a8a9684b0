#pragma once

// FreeCAD documents (.FCStd) for the built-in drawing host. A document's sheets are its
// TechDraw pages, named by their labels in the document's order; the current one is the
// page that was open in FreeCAD's window when the document was saved, else the first.
//
// FreeCAD itself reads the document: its command-line program runs our export script
// (hosts/freecad/TavrelloExport.py, built into the program) once per opening, without
// a display, and hands over each page's views and dimensions as DXF
// (TechDraw.writeDXFPage) and its template as SVG with the editable texts filled in.
// A page is drawn as its template through the SVG module with the views through the
// DXF reader on top, both placed on the paper of the template's size.

#include "drawhost/interface/Drawing.h"

#include <memory>
#include <string>

namespace drawhost {

// Opens `path` through FreeCAD (see FreecadRun.h for how FreeCAD is run). With
// `recompute`, FreeCAD computes every object of the document again before the pages
// are exported, so that the pictures show what a rebuild makes of the document.
// Throws DrawingError: 4 when FreeCAD is not installed, 5 for a file FreeCAD can't
// read, 7 for a document without pages, 10 when FreeCAD fails, ends without an answer
// or runs out of time; the message names the file and gives FreeCAD's reason.
std::unique_ptr<Drawing> openFreecadDrawing(const std::string& path, bool recompute);

} // namespace drawhost
