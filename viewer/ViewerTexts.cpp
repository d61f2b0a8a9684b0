/*
 * Keeps one process-wide table of the viewer's captions and messages, filled with English at first
 * use and overwritten from a string table module when one loads. Text looks an entry up by its id
 * and fills the placeholders in a copy. LoadViewerTextsOnce depends on the host having read its
 * own table first, because it takes the path from there. The table has no lock, so loading and
 * reading must not overlap on different threads.
 */
#include "ViewerTexts.h"

#include "host/modResources.h"
#include "platform/system/StringModules.h"

#include <array>
#include <utility>

namespace viewer {

namespace {

// An id minus this value is its index in kEnglish, so the entries must keep the order of
// ViewerText. The null entries hold the places of 315 to 319; without them ChangeOf, 320, would
// not land at index 20.
constexpr uint32_t kFirstId = 300;

// The English forms, by id from 300; lang/english/tavrellores.tsv holds the same. Ids
// without a text (nullptr) are not the viewer's.
constexpr std::array<const char*, 39> kEnglish = {
    "E&xit",
    "Zoom &In",
    "Zoom O&ut",
    "&Actual Size (100 %)",
    "Drawing 1 &Underlay",
    "S&wap Drawings",
    "&Recent Results",
    "(none)",
    "No differences",
    "There is nothing to save yet: compare two drawings or open a result set first.",
    "Ctrl+drag or Z to zoom to an area",
    "Regions: %1",
    "Zoom %1 %",
    "Drop two drawings, or one result set (*.Compare.BMP).",
    "%1 is not a result set that can be opened.",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Change %1 of %2",
    "Previous change (P)",
    "Next change (N)",
    "Ignore area: drag over the picture",
    "&Align drawing 2 with drawing 1",
    "&Tolerance (pixels):",
    "Ignore areas: %1",
    "C&lear",
    "Drag over the picture to mark an area whose differences are not counted",
    "Aligned (%1)",
    "Tolerance %1 px",
    "Ignore areas %1",
    "The options saved with this set could not be read (%1); it is shown as compared exactly.",
    "Sheet:",
    "Sheet:",
    "Sheet pair %1 of %2",
    "Previous sheet pair",
    "Next sheet pair",
    "Comparison",
};

struct Texts {
    std::array<std::string, kEnglish.size()> text;
    bool readFromTable = false;
    Texts() { reset(); }
    void reset() {
        for (size_t i = 0; i < kEnglish.size(); ++i)
            text[i] = kEnglish[i] ? kEnglish[i] : "";
        readFromTable = false;
    }
};

Texts& texts() {
    static Texts t;
    return t;
}

} // namespace

const std::string& Text(ViewerText id) {
    // The subtraction is unsigned: an id below 300 wraps to a huge index, and at() throws for it
    // as for one past the end. The reference returned points into the table, so a later load or
    // reset changes the text behind it.
    const size_t index = static_cast<uint32_t>(id) - kFirstId;
    return texts().text.at(index);
}

std::string Text(ViewerText id, const std::string& argument) {
    std::string s = Text(id);
    // Only the first "%1" is filled; a text without one comes back unchanged and the argument is
    // dropped.
    if (const size_t at = s.find("%1"); at != std::string::npos)
        s.replace(at, 2, argument);
    return s;
}

std::string Text(ViewerText id, const std::string& argument, const std::string& second) {
    // Both places are found before either is filled, so an argument holding "%2" stays.
    std::string s = Text(id);
    const size_t at1 = s.find("%1"), at2 = s.find("%2");
    if (at1 != std::string::npos && at2 != std::string::npos) {
        const bool firstFirst = at1 < at2;
        const size_t later = firstFirst ? at2 : at1, earlier = firstFirst ? at1 : at2;
        // The later place is filled first so that the earlier offset stays valid. In "Change %1 of
        // %2" the places are 7 and 13; putting "3" at 7 first would move the second to 12. A
        // translation may have them in either order.
        s.replace(later, 2, firstFirst ? second : argument);
        s.replace(earlier, 2, firstFirst ? argument : second);
        return s;
    }
    if (at1 != std::string::npos)
        s.replace(at1, 2, argument);
    return s;
}

bool LoadViewerTexts(const std::string& tablePath) {
    const sys::ModuleHandle module = sys::LoadLibrary(tablePath);
    if (module == 0)
        return false;
    // The same buffer as the design's texts: at most 511 bytes of a text.
    char buffer[512];
    Texts& t = texts();
    for (size_t i = 0; i < kEnglish.size(); ++i) {
        if (!kEnglish[i])
            continue;
        const int n = sys::LoadString(module, kFirstId + static_cast<uint32_t>(i), buffer, sizeof buffer);
        // A missing or empty entry returns to English, so a second table never leaves texts of the
        // first behind.
        t.text[i] = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(kEnglish[i]);
    }
    sys::FreeLibrary(module);
    // Set even if the module held none of the ids, so LoadViewerTextsOnce does not read it again.
    t.readFromTable = true;
    return true;
}

void LoadViewerTextsOnce() {
    // A failed load leaves the flag unset, so the next call tries again; ResetViewerTexts clears
    // it too.
    if (texts().readFromTable || host::stringTableLoadedFrom().empty())
        return;
    LoadViewerTexts(host::stringTableLoadedFrom());
}

void ResetViewerTexts() {
    texts().reset();
}

} // namespace viewer
