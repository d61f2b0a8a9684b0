#pragma once

// The program-wide localized texts, read once per process from the string table of
// the host's language, and the fonts for East Asian user locales.

#include "platform/system/StringModules.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace ui {
class StdFont;
}

namespace host {

// True once every text is in memory; a failed LoadStrings leaves it false so that the
// next call tries again.
extern bool StringsLoaded;

extern std::string resDrawing1;           // 1
extern std::string resDrawing2;           // 2
extern std::string resMnuOriginalDraw;    // 3
extern std::string resMnuRevisedDraw;     // 4
extern std::string resMnuShowDraw1;       // 5
extern std::string resMnuShowDraw2;       // 6
extern std::string resMnuOpen;            // 7
extern std::string resMnuCompare;         // 8
extern std::string resMnuSaveResults;     // 9
extern std::string resMnuFile;            // 10
extern std::string resMnuView;            // 11
extern std::string resMnuZoomOriginal;    // 12
extern std::string resMnuZoomArea;        // 13
extern std::string resMnuViewOptions;     // 14
extern std::string resMnuWindow;          // 15
extern std::string resMnuShowdiff;        // 16
extern std::string resMnuShowAll;         // 17
extern std::string resBrowse;             // 18
extern std::string resTipBrowse1;         // 19
extern std::string resTipBrowse2;         // 20
extern std::string resTipBaselineColor;   // 21
extern std::string resTipNewColor;        // 22
extern std::string resTipOpen;            // 23
extern std::string resTipSave;            // 24
extern std::string resTipZoomFit;         // 25
extern std::string resTipZoomArea;        // 26
extern std::string resTipCompare;         // 27
extern std::string resAdditions;          // 28
extern std::string resRemovals;           // 29
extern std::string resDifferences;        // 30
extern std::string resString32;           // 32, read but shown nowhere
extern std::string resString33;           // 33, read but shown nowhere
extern std::string resMsgCompareFailed;   // 34
extern std::string resMsgNoResultsFolder; // 35
extern std::string resMsgNoDrawing1;      // 36
extern std::string resMsgNoDrawing2;      // 37
extern std::string resMsgNoDrawings;      // 38
extern std::string resHostMenu;           // 39, ends the host menu item "Tavrello...@"
extern std::string resOptionsTitle;       // 40
extern std::string resImageResolution;    // 41
extern std::string resLow;                // 42
extern std::string resHigh;               // 43
extern std::string resOK;                 // 44
extern std::string resCancel;             // 45
extern std::string resMnuCompareDet;      // 46
extern std::string resTipCompareDet;      // 47

// Texts of this program beyond the design's, ids from 200 on. They are read with the
// others, but a table without them (a translation older than they are) still loads:
// they keep their English text, which they also hold before any table is read.
extern std::string resMsgDrawing1IsFolder; // 200
extern std::string resMsgDrawing2IsFolder; // 201
extern std::string resMsgBothAreFolders;   // 202

// The file name of a string table.
inline constexpr const char* kStringTableFile = "tavrellores.tsv";
// The ids read, in the order they are read: 1 to 47 without 31.
const std::vector<uint32_t>& stringIds();
// The text variable that holds string `id` (from 1 to 47, or 200 on); nullptr for an id
// that is not read.
std::string* stringText(uint32_t id);

// Reads all texts once per process from the string table of the host's language: the
// connected host is asked for GetCurrentLanguage, or, with none connected, a host is
// started for the question (invisible) and ended again on every path. True when all
// texts are in memory; Qt's own dialogs then use the language of the table that was
// read (ui::useQtTranslations), English for the fallback table. A missing or empty
// id, no table at any place, or a host error give false; texts read before the error
// keep their values.
bool LoadStrings();

// The places where the string table is looked for, in order, for the program folder
// and the host's language: <folder>/lang/<language>/, <folder>/lang/english/,
// <folder>/, and then the same three under the data folder <folder>/<kDataFromPrograms>
// (../share/tavrello unless configured otherwise), each with
// tavrellores.tsv. A language that is not a plain folder name (empty, ".", "..", with a
// "/") gets no place of its own; one with capitals also tries its lower-case form,
// since the host's names come from a system whose folders ignore case.
std::vector<std::string> stringTablePlaces(const std::string& programFolder, const std::string& language);

// Loads the first of `places` that loads; 0 when none does. `loadedFrom` gets its path,
// `whyNot` the reason of the last failure.
sys::ModuleHandle loadFirstStringTable(const std::vector<std::string>& places, std::string* loadedFrom = nullptr,
                                       std::string* whyNot = nullptr);

// The path the last successful LoadStrings read, and why the last failed one failed.
const std::string& stringTableLoadedFrom();
const std::string& stringsLastError();

// For East Asian user locales (1028, 1041, 1042, 2052) sets, in this order, the font's
// charset, face and size 9 points; any other locale leaves it alone. A property the
// font refuses ends the routine silently, the ones not yet set kept.
void SetLocaleFont(ui::StdFont& font);
// The same for the font a widget draws with.
void SetLocaleFont(QWidget& widget);

// Empties the texts and StringsLoaded, as at process start (for tests).
void resetStrings();

} // namespace host
