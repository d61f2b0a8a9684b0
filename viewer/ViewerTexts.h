#pragma once

// The viewer's own texts beyond the design's 46: the keyboard and mouse layer's menu
// items, the status bar and its messages. They live in the same string table as the
// design's texts (ids 300 to 314 and 320 to 338) and are read from the table that LoadStrings read.
// Until a table is read, and for an id a table lacks, each text is its English form,
// so a window is never left with empty captions for them.

#include <cstdint>
#include <string>

namespace viewer {

enum class ViewerText : uint32_t {
    MnuExit = 300,
    MnuZoomIn = 301,
    MnuZoomOut = 302,
    MnuActualSize = 303,
    MnuUnderlay = 304,
    MnuSwapDrawings = 305,
    MnuRecent = 306,
    NoRecent = 307,
    NoDifferences = 308,
    NothingToSave = 309,
    BandHint = 310,
    Regions = 311, // "%1" is the count
    Zoom = 312,    // "%1" is the zoom in per cent
    DropRefused = 313,
    NoResultSet = 314, // "%1" is the file
    // The change regions, the comparison options and the sheets (from 320).
    ChangeOf = 320, // "%1" the change, "%2" how many
    TipPreviousChange = 321,
    TipNextChange = 322,
    TipIgnoreArea = 323,
    OptAlign = 324,
    OptTolerance = 325,
    OptIgnoreAreas = 326, // "%1" how many
    OptClear = 327,
    IgnoreAreaHint = 328,
    StatusAlign = 329,
    StatusTolerance = 330,   // "%1" pixels
    StatusIgnoreAreas = 331, // "%1" how many
    SidecarUnreadable = 332, // "%1" why
    SheetOfDrawing1 = 333,
    SheetOfDrawing2 = 334,
    RunPairOf = 335, // "%1" the pair, "%2" how many
    TipPreviousPair = 336,
    TipNextPair = 337,
    OptComparison = 338,
};

// The text in the language read, or its English form.
const std::string& Text(ViewerText id);
// The text with "%1" replaced by `argument` (and "%2" by `second`).
std::string Text(ViewerText id, const std::string& argument);
std::string Text(ViewerText id, const std::string& argument, const std::string& second);

// Reads the viewer's texts from the string table at `tablePath`: true when it loaded.
// Ids the table lacks keep their English form.
bool LoadViewerTexts(const std::string& tablePath);
// Reads them from the table LoadStrings read, once per process (as the design's texts
// are read once); nothing when no table has been read yet.
void LoadViewerTextsOnce();
// Back to the English forms, as at process start (for tests).
void ResetViewerTexts();

} // namespace viewer
