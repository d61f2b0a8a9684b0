#pragma once

namespace drawhost {

// hosts/freecad/TavrelloExport.py as it was when the program was built: the one script
// FreeCAD is given to run.
extern const char* const kFreecadExportScript;

} // namespace drawhost
