/*
 * Fills the program's global text variables from a string table and adapts fonts for a few East
 * Asian locales. LoadStrings asks the host for its language, turns the answer into an ordered list
 * of paths, loads the first table that opens and copies each id into the variable its slot points
 * to. The two slot arrays tie ids to variables, and lookup by id and resetStrings walk the same
 * arrays. The texts, StringsLoaded, the loaded path and the last error are globals without a lock,
 * so these functions must not run concurrently.
 */
#include "modResources.h"

#include "HostObject.h"
#include "HostState.h"
#include "platform/system/FileSystem.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/UserLocale.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/StdFont.h"

#include <QWidget>

#include <algorithm>
#include <array>
#include <cctype>

namespace host {

bool StringsLoaded = false;

std::string resDrawing1;
std::string resDrawing2;
std::string resMnuOriginalDraw;
std::string resMnuRevisedDraw;
std::string resMnuShowDraw1;
std::string resMnuShowDraw2;
std::string resMnuOpen;
std::string resMnuCompare;
std::string resMnuSaveResults;
std::string resMnuFile;
std::string resMnuView;
std::string resMnuZoomOriginal;
std::string resMnuZoomArea;
std::string resMnuViewOptions;
std::string resMnuWindow;
std::string resMnuShowdiff;
std::string resMnuShowAll;
std::string resBrowse;
std::string resTipBrowse1;
std::string resTipBrowse2;
std::string resTipBaselineColor;
std::string resTipNewColor;
std::string resTipOpen;
std::string resTipSave;
std::string resTipZoomFit;
std::string resTipZoomArea;
std::string resTipCompare;
std::string resAdditions;
std::string resRemovals;
std::string resDifferences;
std::string resString32;
std::string resString33;
std::string resMsgCompareFailed;
std::string resMsgNoResultsFolder;
std::string resMsgNoDrawing1;
std::string resMsgNoDrawing2;
std::string resMsgNoDrawings;
std::string resHostMenu;
std::string resOptionsTitle;
std::string resImageResolution;
std::string resLow;
std::string resHigh;
std::string resOK;
std::string resCancel;
std::string resMnuCompareDet;
std::string resTipCompareDet;

namespace {
// Each text serves twice, as the variable's start value and as the fallback in kExtraSlots, so a
// table without it changes nothing the user sees.
constexpr const char* kEnglishDrawing1IsFolder = "Drawing 1 is a folder, not a file.";
constexpr const char* kEnglishDrawing2IsFolder = "Drawing 2 is a folder, not a file.";
constexpr const char* kEnglishBothAreFolders = "Both drawings are folders, not files.";
} // namespace

std::string resMsgDrawing1IsFolder = kEnglishDrawing1IsFolder;
std::string resMsgDrawing2IsFolder = kEnglishDrawing2IsFolder;
std::string resMsgBothAreFolders = kEnglishBothAreFolders;

namespace {

// The pointer refers to one of the globals above and owns nothing.
struct StringSlot {
    uint32_t id;
    std::string* text;
};

// In the order they are read.
const std::array<StringSlot, 46> kSlots = {{
    {1, &resDrawing1},
    {2, &resDrawing2},
    {3, &resMnuOriginalDraw},
    {4, &resMnuRevisedDraw},
    {5, &resMnuShowDraw1},
    {6, &resMnuShowDraw2},
    {7, &resMnuOpen},
    {8, &resMnuCompare},
    {9, &resMnuSaveResults},
    {10, &resMnuFile},
    {11, &resMnuView},
    {12, &resMnuZoomOriginal},
    {13, &resMnuZoomArea},
    {14, &resMnuViewOptions},
    {15, &resMnuWindow},
    {16, &resMnuShowdiff},
    {17, &resMnuShowAll},
    {18, &resBrowse},
    {19, &resTipBrowse1},
    {20, &resTipBrowse2},
    {21, &resTipBaselineColor},
    {22, &resTipNewColor},
    {23, &resTipOpen},
    {24, &resTipSave},
    {25, &resTipZoomFit},
    {26, &resTipZoomArea},
    {27, &resTipCompare},
    {28, &resAdditions},
    {29, &resRemovals},
    {30, &resDifferences},
    {32, &resString32},
    {33, &resString33},
    {34, &resMsgCompareFailed},
    {35, &resMsgNoResultsFolder},
    {36, &resMsgNoDrawing1},
    {37, &resMsgNoDrawing2},
    {38, &resMsgNoDrawings},
    {39, &resHostMenu},
    {40, &resOptionsTitle},
    {41, &resImageResolution},
    {42, &resLow},
    {43, &resHigh},
    {44, &resOK},
    {45, &resCancel},
    {46, &resMnuCompareDet},
    {47, &resTipCompareDet},
}};

struct ExtraSlot {
    uint32_t id;
    std::string* text;
    const char* english; // kept when the table has no such text
};

// Read after the design's texts; none of them is needed for those to load.
const std::array<ExtraSlot, 3> kExtraSlots = {{
    {200, &resMsgDrawing1IsFolder, kEnglishDrawing1IsFolder},
    {201, &resMsgDrawing2IsFolder, kEnglishDrawing2IsFolder},
    {202, &resMsgBothAreFolders, kEnglishBothAreFolders},
}};

// Written only when a load succeeds; a failure records its reason in g_lastError instead, which
// the next success clears.
std::string g_loadedFrom;
std::string g_lastError;

// The buffer the system call fills; its last byte is the terminator, so a text keeps
// at most 511 bytes.
constexpr int kStringBufferBytes = 512;

// The language name becomes a single path component, so a name that could leave the lang folder is
// refused: "../x" fails on its slash, ".." on the direct comparison.
bool isPlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string lowerAscii(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so the lambda takes the byte
    // as unsigned; bytes of a UTF-8 name may be negative as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// For base "/opt/t" and language "German" this appends the table's path under /opt/t/lang/German,
// /opt/t/lang/german, /opt/t/lang/english and /opt/t, in that order.
void addPlaces(std::vector<std::string>& places, const std::string& base, const std::string& language) {
    const std::string file = std::string("/") + kStringTableFile;
    if (isPlainFolderName(language)) {
        places.push_back(base + "/lang/" + language + file);
        const std::string lower = lowerAscii(language);
        if (lower != language)
            places.push_back(base + "/lang/" + lower + file);
    }
    const std::string english = base + "/lang/english" + file;
    // With the language "english" or "English" this path is already in the list from the block
    // above and is not tried twice.
    if (std::find(places.begin(), places.end(), english) == places.end())
        places.push_back(english);
    places.push_back(base + file);
}

// Asks the host for its language. A host started here for the question is ended on
// every path, also when the question fails.
std::string askHostLanguage() {
    // The local shared pointer keeps the host object alive through the call, even if HostApp is
    // reset meanwhile.
    std::shared_ptr<HostApplication> app = HostApp;
    if (app)
        return app->GetCurrentLanguage();

    app = startHost();
    std::string language;
    try {
        app->setVisible(false);
        language = app->GetCurrentLanguage();
    } catch (...) {
        // An error from ExitApp must not escape here, or it would replace the one that made the
        // question fail.
        try {
            app->ExitApp();
        } catch (...) {
            // The first error is the one to report.
        }
        // The inner handler has finished by now, so the bare throw passes on the outer error.
        throw;
    }
    // This call stands outside the try block so that its failure does not lead to a second
    // ExitApp; the error goes to LoadStrings, which then fails although the language is known.
    app->ExitApp();
    return language;
}

// Frees the module when the reading ends, however it ends.
class ModuleGuard {
public:
    // Takes over the handle, which LoadStrings has already checked to be non-zero. Copy and move
    // are deleted because two guards would free one module twice.
    explicit ModuleGuard(sys::ModuleHandle h) : handle_(h) {}
    ~ModuleGuard() { sys::FreeLibrary(handle_); }
    ModuleGuard(const ModuleGuard&) = delete;
    ModuleGuard& operator=(const ModuleGuard&) = delete;
    ModuleGuard(ModuleGuard&&) = delete;
    ModuleGuard& operator=(ModuleGuard&&) = delete;

private:
    sys::ModuleHandle handle_;
};

// The language folder a table was read from: "german" for .../lang/german/tavrellores.tsv;
// "" for the table of the program folder itself.
std::string languageOfTable(const std::string& path) {
    // For "/opt/t/lang/german/tavrellores.tsv" the last slash is at 18 and the one before at 11;
    // the five characters from 6 are "/lang", so the six from 12, "german", are returned.
    const size_t file = path.rfind('/');
    const size_t folder = file == std::string::npos || file == 0 ? std::string::npos : path.rfind('/', file - 1);
    // The tests run in this order to keep the unsigned subtraction from wrapping:
    // "/opt/t/tavrellores.tsv" has its folder slash at 4, and 4 - 5 would be a huge position.
    if (folder == std::string::npos || folder < 5 || path.compare(folder - 5, 5, "/lang") != 0)
        return {};
    return path.substr(folder + 1, file - folder - 1);
}

// Returns false so that a caller can record the reason and leave in one statement. Texts already
// assigned are not rolled back.
bool fail(std::string why) {
    g_lastError = std::move(why);
    StringsLoaded = false;
    return false;
}

} // namespace

// Built from kSlots on the first call and shared afterwards; the ids of kExtraSlots are not
// included.
const std::vector<uint32_t>& stringIds() {
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> v;
        v.reserve(kSlots.size());
        for (const StringSlot& s : kSlots)
            v.push_back(s.id);
        return v;
    }();
    return ids;
}

// Hands out the live variable, not a copy, so a later load or reset shows through the pointer.
std::string* stringText(uint32_t id) {
    for (const StringSlot& s : kSlots)
        if (s.id == id)
            return s.text;
    for (const ExtraSlot& s : kExtraSlots)
        if (s.id == id)
            return s.text;
    return nullptr;
}

std::vector<std::string> stringTablePlaces(const std::string& programFolder, const std::string& language) {
    std::vector<std::string> places;
    // The program folder's places all come first, so its English table wins over a table in the
    // host's language that exists only in the data folder.
    addPlaces(places, programFolder, language);
    // An installed program finds its data folder (share/tavrello) by a path fixed at
    // configure time.
    addPlaces(places, programFolder + "/" + sys::kDataFromPrograms, language);
    return places;
}

sys::ModuleHandle loadFirstStringTable(const std::vector<std::string>& places, std::string* loadedFrom,
                                       std::string* whyNot) {
    std::string lastReason = "no place to look";
    for (const std::string& place : places) {
        // The handle passes to the caller, who has to free it.
        if (const sys::ModuleHandle h = sys::LoadLibrary(place)) {
            if (loadedFrom)
                *loadedFrom = place;
            return h;
        }
        // Overwritten at each miss, so the reason reported belongs to the last place tried, not to
        // the preferred one.
        lastReason = sys::LastModuleError();
    }
    if (whyNot)
        *whyNot = lastReason;
    return 0;
}

bool LoadStrings() {
    // After one success the host is not asked again, so a changed host language has no effect
    // until resetStrings is called.
    if (StringsLoaded)
        return true;
    try {
        const std::string language = askHostLanguage();

        std::string loadedFrom;
        std::string whyNot;
        const sys::ModuleHandle module =
            loadFirstStringTable(stringTablePlaces(sys::ProgramFolder(), language), &loadedFrom, &whyNot);
        if (!module)
            return fail("No string table could be loaded: " + whyNot);
        ModuleGuard guard(module);

        char buffer[kStringBufferBytes];
        for (const StringSlot& slot : kSlots) {
            const int length = sys::LoadString(module, slot.id, buffer, kStringBufferBytes);
            // A required id that is missing fails the whole load; the remaining places are not
            // tried, even if a table there is complete.
            if (length <= 0)
                return fail(loadedFrom + ": string " + std::to_string(slot.id) + " is missing or empty");
            slot.text->assign(buffer, static_cast<size_t>(length));
        }
        for (const ExtraSlot& slot : kExtraSlots) {
            const int length = sys::LoadString(module, slot.id, buffer, kStringBufferBytes);
            // An absent extra text is no failure. The English text is assigned anew, so nothing
            // from an earlier table lingers.
            slot.text->assign(length > 0 ? std::string(buffer, static_cast<size_t>(length)) : slot.english);
        }
        g_loadedFrom = loadedFrom;
        g_lastError.clear();
        // Set only after both loops are done. If useQtTranslations throws, the handlers below set
        // it back to false.
        StringsLoaded = true;
        // Qt's own dialogs speak the language the texts came in.
        ui::useQtTranslations(languageOfTable(loadedFrom));
        return true;
    } catch (const std::exception& e) {
        // Host errors thrown in askHostLanguage end here too, as a false result with a reason.
        return fail(std::string("Cannot load the texts: ") + e.what());
    } catch (...) {
        return fail("Cannot load the texts: unknown error");
    }
}

const std::string& stringTableLoadedFrom() {
    return g_loadedFrom;
}
const std::string& stringsLastError() {
    return g_lastError;
}

void SetLocaleFont(ui::StdFont& font) {
    struct LocaleFont {
        int32_t localeId;
        int16_t charset;
        const char* face; // UTF-8
    };
    static constexpr LocaleFont kFonts[] = {
        {1028, 136, "\u65B0\u7D30\u660E\u9AD4"},
        {1041, 128, "\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"},
        {1042, 129, "\uAD74\uB9BC"},
        {2052, 134, "\u5B8B\u4F53"},
    };
    const int32_t localeId = sys::GetUserDefaultLCID();
    for (const LocaleFont& f : kFonts) {
        if (f.localeId != localeId)
            continue;
        try {
            font.setCharset(f.charset);
            font.setName(f.face);
            font.setSize(9);
        } catch (...) {
            // A font that refuses a property keeps what it has.
        }
        // Each locale id occurs once in the table, so the search ends here, also after a refused
        // property.
        return;
    }
}

void SetLocaleFont(QWidget& widget) {
    ui::StdFont font = ui::StdFont::fromQFont(widget.font());
    const std::string before = font.name();
    const double sizeBefore = font.size();
    SetLocaleFont(font);
    // The work is done on a copy and written back only when face or size differs, so in other
    // locales the widget is not touched. A changed charset alone does not count.
    if (font.name() != before || font.size() != sizeBefore)
        font.applyTo(widget);
}

void resetStrings() {
    for (const StringSlot& s : kSlots)
        s.text->clear();
    // These return to English rather than to empty, matching their start values. The Qt
    // translations chosen by LoadStrings are not undone here.
    for (const ExtraSlot& s : kExtraSlots)
        s.text->assign(s.english);
    StringsLoaded = false;
    g_loadedFrom.clear();
    g_lastError.clear();
}

} // namespace host
