/*
 * Checks how a program's texts are found and loaded from tab-separated tables, and how a font is
 * fitted to the locale. Free tests cover the ordered list of candidate files, the choice of the
 * first one that loads, and the tables shipped in the source tree. The LoadStrings fixture then
 * drives the whole path: a host is asked for its language, the language picks a table, and the
 * table fills the global text variables. Host state, texts and class registry belong to the whole
 * process, so that fixture resets them around each test. The last fixture varies the locale
 * variables and records the order in which a font's properties are written.
 */
#include "LanguageHost.h"

#include "host/HostObject.h"
#include "host/HostState.h"
#include "host/modResources.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/FileSystem.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/StringModules.h"
#include "platform/system/StringTable.h"
#include "platform/ui/StdFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_host::LanguageHost;

// Writes one row for each id the program needs, such as "12", a tab and "t 12" for the prefix "t".
// The default for leaveOut drops nothing, because 0 is not a valid id. Each row ends in a newline,
// so callers can append further rows directly.
std::string tableWithAllIds(const std::string& prefix, uint32_t leaveOut = 0) {
    std::string content = "# test table\n";
    for (uint32_t id : host::stringIds())
        if (id != leaveOut)
            content += std::to_string(id) + "\t" + prefix + " " + std::to_string(id) + "\n";
    return content;
}

// Replaces a file that already exists. The stream is a temporary that closes at the end of its
// statement, so the content is on disk before a test loads it.
void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The list is built from strings alone: none of these folders has to exist. Language folder,
// English folder and plain folder are tried beside the programs first, then in the same order
// under the data folder.
TEST(StringTablePlaces, LanguageFolderEnglishProgramFolderThenTheInstalledPlaces) {
    // The data folder as configured: ../share/tavrello with the usual install dirs.
    const std::string data = std::string("/") + sys::kDataFromPrograms;
    EXPECT_EQ(host::stringTablePlaces("/opt/t/bin", "german"),
              (std::vector<std::string>{
                  "/opt/t/bin/lang/german/tavrellores.tsv",
                  "/opt/t/bin/lang/english/tavrellores.tsv",
                  "/opt/t/bin/tavrellores.tsv",
                  "/opt/t/bin" + data + "/lang/german/tavrellores.tsv",
                  "/opt/t/bin" + data + "/lang/english/tavrellores.tsv",
                  "/opt/t/bin" + data + "/tavrellores.tsv",
              }));
    // Case is kept as given and not folded, so "English" and "english" both appear although they
    // differ in one letter only.
    EXPECT_EQ(host::stringTablePlaces("/p", "English"), (std::vector<std::string>{
                                                            "/p/lang/English/tavrellores.tsv",
                                                            "/p/lang/english/tavrellores.tsv",
                                                            "/p/tavrellores.tsv",
                                                            "/p" + data + "/lang/English/tavrellores.tsv",
                                                            "/p" + data + "/lang/english/tavrellores.tsv",
                                                            "/p" + data + "/tavrellores.tsv",
                                                        }));
    // A language that would lead out of the language folder gets no place of its own.
    for (const std::string language : {"", ".", "..", "../../etc", "a/b"})
        EXPECT_EQ(host::stringTablePlaces("/p", language)[0], "/p/lang/english/tavrellores.tsv") << language;
}

// Three stages remove one candidate after another and check which table takes over: first the
// program folder's, then the installed German one, then none.
TEST(StringTablePlaces, TheFirstPlaceThatLoadsWinsAndABrokenTableIsPassedOver) {
    const fs::path root = fs::temp_directory_path() / ("tavrello-places-" + std::to_string(::getpid()));
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    const fs::path share = bin / sys::kDataFromPrograms;
    // Two things spoil this table: id 12 already has a row from the helper, and \x is not a known
    // escape. One bad line is enough to reject the whole file.
    writeFile(bin / "lang" / "german" / "tavrellores.tsv", tableWithAllIds("de") + "12\tbroken \\x\n");
    writeFile(share / "lang" / "german" / "tavrellores.tsv", tableWithAllIds("installed de"));
    writeFile(bin / "tavrellores.tsv", tableWithAllIds("program folder"));

    struct Case {
        std::string language;
        fs::path expected;
    };
    const Case cases[] = {
        // The broken German table is passed over, and the program folder's own table
        // comes before every installed place.
        {"german", bin / "tavrellores.tsv"},
        {"french", bin / "tavrellores.tsv"},
    };
    // German and French reach the same file by different routes: the German table exists but fails
    // to parse, while there is no French folder at all.
    for (const Case& c : cases) {
        std::string from;
        const sys::ModuleHandle h =
            host::loadFirstStringTable(host::stringTablePlaces(bin.string(), c.language), &from);
        ASSERT_NE(h, 0) << c.language;
        EXPECT_EQ(fs::path(from), c.expected) << c.language;
        // The test owns the handle it got and has to give it back, or the table would stay loaded
        // for the rest of the process.
        sys::FreeLibrary(h);
    }

    // Without the program folder's own table the search moves on to the data folder, where the
    // German table is the first that exists.
    fs::remove(bin / "tavrellores.tsv");
    std::string from;
    sys::ModuleHandle h = host::loadFirstStringTable(host::stringTablePlaces(bin.string(), "german"), &from);
    ASSERT_NE(h, 0);
    // The data folder is reached through a relative part such as "..", so both paths are resolved
    // before they are compared.
    EXPECT_EQ(fs::weakly_canonical(from), fs::weakly_canonical(share / "lang" / "german" / "tavrellores.tsv"));
    sys::FreeLibrary(h);

    // Only the broken German table is left now. The result is handle 0, and the third argument
    // receives a reason.
    fs::remove_all(share);
    std::string why;
    EXPECT_EQ(host::loadFirstStringTable(host::stringTablePlaces(bin.string(), "german"), &from, &why), 0);
    EXPECT_FALSE(why.empty());
    fs::remove_all(root);
}

// The ids a table holds.
std::vector<uint32_t> idsOf(const sys::StringTable& table) {
    // Probes the whole range of ids that the parser accepts, since a null from find() means the id
    // is absent. The result is in ascending order, so two tables can be compared as plain vectors.
    // An id with an empty text is included.
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= 65535; ++id)
        if (table.find(id))
            ids.push_back(id);
    return ids;
}

// Every shipped table loads with all 46 ids of the design and no other id below 100,
// none empty, none cut by the 511-byte limit, and with the same further texts (ids from
// 100 on) as the English one.
TEST(ShippedStringTables, EveryLanguageHasAllTextsAndNothingElse) {
    // Reads the tables from the source tree and not the copies beside the executable, which are
    // only checked for existence at the end.
    const char* source = TAVRELLO_SOURCE_TREE;
    const std::vector<uint32_t> english =
        idsOf(sys::StringTable::load((fs::path(source) / "lang" / "english" / "tavrellores.tsv").string()));
    int languages = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(source) / "lang")) {
        // Loose files directly under lang are no languages and are not counted.
        if (!entry.is_directory())
            continue;
        const fs::path file = entry.path() / "tavrellores.tsv";
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::exists(file));
        const sys::StringTable table = sys::StringTable::load(file.string());
        const std::vector<uint32_t> ids = idsOf(table);
        // Comparing id lists covers both directions: a translation fails for a missing id as well
        // as for one that English lacks.
        EXPECT_EQ(ids, english);
        EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](uint32_t id) { return id < 100; }), 46);
        for (uint32_t id : ids) {
            ASSERT_FALSE(table.find(id)->empty()) << "id " << id;
            EXPECT_LE(table.find(id)->size(), 511u) << "id " << id;
        }
        // The comparison with English can't notice an id that is missing from every table alike.
        // This loop asks for the ids the program itself reads.
        for (uint32_t id : host::stringIds()) {
            const std::string* text = table.find(id);
            ASSERT_NE(text, nullptr) << "id " << id;
            EXPECT_FALSE(text->empty()) << "id " << id;
            EXPECT_LE(text->size(), 511u) << "id " << id;
        }
        // Id 31 has to stay unused; the loader does not ask for it either.
        EXPECT_EQ(table.find(31), nullptr);
        ++languages;
    }
    // Keeps the test from passing when the loop found no or only one language folder.
    EXPECT_GE(languages, 2);
    // The build puts them beside the executables.
    EXPECT_TRUE(fs::exists(fs::path(sys::ProgramFolder()) / "lang" / "english" / "tavrellores.tsv"));
    EXPECT_TRUE(fs::exists(fs::path(sys::ProgramFolder()) / "lang" / "german" / "tavrellores.tsv"));
}

// Gives each test a fresh fake host that is neither connected nor registered. A test connects it
// by setting host::HostApp, or lets LoadStrings start it through the class registry.
class LoadStrings : public ::testing::Test {
protected:
    // Resets before the test as well as after it, so that texts loaded earlier in the same process
    // can't make LoadStrings return early.
    void SetUp() override {
        host::resetHostState();
        host::resetStrings();
        host_ = std::make_shared<LanguageHost>();
    }
    void TearDown() override {
        host::resetHostState();
        host::resetStrings();
        automation::ClassRegistry::instance().unregisterClass(host::kHostProgId);
        // The check is essential: with an empty name the path would be the lang folder itself, and
        // remove_all would delete the shipped tables beside the executable.
        if (!ownLanguage_.empty())
            fs::remove_all(fs::path(sys::ProgramFolder()) / "lang" / ownLanguage_);
    }

    // A language folder of this test's own beside the executable.
    std::string makeLanguage(const std::string& content) {
        // The process id keeps parallel runs apart. A second call in the same test gives the same
        // name and overwrites the table, so the host's language need not be set again.
        ownLanguage_ = "test-" + std::to_string(::getpid());
        writeFile(fs::path(sys::ProgramFolder()) / "lang" / ownLanguage_ / "tavrellores.tsv", content);
        return ownLanguage_;
    }

    // The factory holds its own shared pointer and not the fixture. Each object it creates wraps
    // the same host_, so the test can read the call counters afterwards. The registry keeps that
    // pointer until TearDown unregisters the class.
    void registerStartableHost() {
        std::shared_ptr<LanguageHost> h = host_;
        automation::ClassRegistry::instance().registerClass(
            host::kHostProgId, [h] { return std::make_shared<host::NativeHostObject>(h); });
    }

    // Shared with host::HostApp or with the registered factory, depending on the test.
    std::shared_ptr<LanguageHost> host_;
    // Stays empty unless makeLanguage ran; TearDown uses that to decide whether there is a folder
    // to delete.
    std::string ownLanguage_;
};

// After a successful load the StringsLoaded flag makes later calls succeed without asking the
// host. Changing the host's language to English therefore leaves the German texts in place.
TEST_F(LoadStrings, ReadsTheHostsLanguageOncePerProcess) {
    host_->language = "german";
    host::HostApp = host_;
    ASSERT_TRUE(host::LoadStrings()) << host::stringsLastError();
    EXPECT_TRUE(host::StringsLoaded);
    EXPECT_EQ(host::resDrawing1, "Zeichnung 1");
    EXPECT_EQ(host::resCancel, "Abbrechen");
    EXPECT_EQ(host::resTipCompareDet, "Abgetrennte Zeichnung vergleichen");
    EXPECT_EQ(host_->exitCalls, 0) << "a connected host is never ended";

    host_->language = "english";
    EXPECT_TRUE(host::LoadStrings());
    EXPECT_EQ(host_->languageCalls, 1) << "nothing is read again";
    EXPECT_EQ(host::resDrawing1, "Zeichnung 1");
}

// Texts outside host::stringIds() are optional. Their variables start with an English text, and a
// table that lacks the id leaves that text standing instead of failing the load.
TEST_F(LoadStrings, FurtherTextsComeFromTheSameTableOrInEnglishFromAnOlderOne) {
    host_->language = "german";
    host::HostApp = host_;
    EXPECT_EQ(host::resMsgDrawing2IsFolder, "Drawing 2 is a folder, not a file.") << "before any table is read";
    ASSERT_TRUE(host::LoadStrings()) << host::stringsLastError();
    EXPECT_EQ(host::resMsgDrawing2IsFolder, "Zeichnung 2 ist ein Ordner, keine Datei.");
    // stringText gives the address of the variable itself, so the test compares pointers and not
    // contents.
    EXPECT_EQ(host::stringText(201), &host::resMsgDrawing2IsFolder);

    // A translation made before the text existed still loads; the text is English.
    std::string older;
    // This table holds just the required ids, so 201 is absent from it.
    for (uint32_t id : host::stringIds())
        older += std::to_string(id) + "\tText " + std::to_string(id) + "\n";
    // Without this reset the second LoadStrings would return at once with the German texts. It
    // also has to bring back the English default of text 201.
    host::resetStrings();
    host_->language = makeLanguage(older);
    ASSERT_TRUE(host::LoadStrings()) << host::stringsLastError();
    EXPECT_EQ(host::resMnuFile, "Text 10");
    EXPECT_EQ(host::resMsgDrawing2IsFolder, "Drawing 2 is a folder, not a file.");
}

TEST_F(LoadStrings, ALanguageWithoutFolderOrOneLeadingOutOfItFallsBackToEnglish) {
    for (const std::string language : {"klingon", "../german", ""}) {
        // Each round must start unloaded, or the second and third language would only see the
        // texts of the first.
        host::resetStrings();
        host_->language = language;
        host::HostApp = host_;
        ASSERT_TRUE(host::LoadStrings()) << language << ": " << host::stringsLastError();
        EXPECT_EQ(host::resMnuFile, "&File") << language;
        EXPECT_EQ(host::resDifferences, "Differences") << language;
        // Checks the folder too, because a table lying directly in the program folder could hold
        // the same texts.
        EXPECT_EQ(fs::path(host::stringTableLoadedFrom()).parent_path().filename(), "english") << language;
    }
}

// host::HostApp stays unset here, so LoadStrings creates a host through the registry. The recorded
// calls show that it was set to invisible exactly once and ended once.
TEST_F(LoadStrings, WithNoHostConnectedOneIsStartedInvisibleAndEnded) {
    registerStartableHost();
    host_->language = "german";
    ASSERT_TRUE(host::LoadStrings()) << host::stringsLastError();
    EXPECT_EQ(host::resRemovals, "Entfernt");
    EXPECT_EQ(host_->visibleCalls, std::vector<bool>{false});
    EXPECT_EQ(host_->exitCalls, 1);
}

// The host that was started must be ended on the error path too, or it would be left running. The
// host's own error text has to reach stringsLastError.
TEST_F(LoadStrings, AStartedHostIsEndedAlsoWhenItsLanguageFails) {
    registerStartableHost();
    host_->failLanguage = true;
    EXPECT_FALSE(host::LoadStrings());
    EXPECT_FALSE(host::StringsLoaded);
    EXPECT_EQ(host_->exitCalls, 1);
    EXPECT_NE(host::stringsLastError().find("no language today"), std::string::npos) << host::stringsLastError();
}

// With neither a connected host nor a registered class there is nothing to ask for a language, and
// the call reports failure by its result instead of throwing.
TEST_F(LoadStrings, NoHostAtAllFails) {
    automation::ClassRegistry::instance().unregisterClass(host::kHostProgId);
    EXPECT_FALSE(host::LoadStrings());
    EXPECT_FALSE(host::StringsLoaded);
}

// Texts are stored one at a time in id order, with no rollback. With id 12 missing, 11 already
// holds "t 11", while 12 and those after it stay empty.
TEST_F(LoadStrings, IdThirtyOneIsNeverReadButAMissingIdFailsKeepsEarlierTextsAndRetries) {
    // The table of the language lacks 31 (fine) and 12 (not fine); the English table
    // beside it is complete but is not reached, since this one loads.
    host_->language = makeLanguage(tableWithAllIds("t", 12));
    host::HostApp = host_;
    EXPECT_FALSE(host::LoadStrings());
    EXPECT_FALSE(host::StringsLoaded);
    EXPECT_EQ(host::resMnuZoomOriginal, "") << "id 12";
    EXPECT_EQ(host::resMnuView, "t 11") << "read before the error";
    EXPECT_EQ(host::resMnuZoomArea, "") << "after the error";
    EXPECT_NE(host::stringsLastError().find("string 12"), std::string::npos) << host::stringsLastError();

    // Empty texts count as missing.
    makeLanguage(tableWithAllIds("t", 12) + "12\t\n");
    EXPECT_FALSE(host::LoadStrings());

    // The flag is still false after two failures, so this third call asks the host again and reads
    // the repaired table. That makes three language calls in all.
    makeLanguage(tableWithAllIds("t"));
    EXPECT_TRUE(host::LoadStrings()) << host::stringsLastError();
    EXPECT_EQ(host::resMnuZoomOriginal, "t 12");
    EXPECT_EQ(host::resTipCompareDet, "t 47");
    EXPECT_EQ(host_->languageCalls, 3) << "every failed call tries again";
}

// The \q in row 99 is an unknown escape and rejects the file although its other rows are good. No
// text of it may remain: even id 1 must come from the English table.
TEST_F(LoadStrings, AMalformedTranslationGivesWayToEnglishWhole) {
    host_->language = makeLanguage(tableWithAllIds("t") + "99\tC:\\qtemp\n");
    host::HostApp = host_;
    ASSERT_TRUE(host::LoadStrings());
    EXPECT_EQ(host::resDrawing1, "Drawing 1");
    EXPECT_EQ(host::resHostMenu, "Compare drawings");
}

// 300 characters of two bytes make 600 bytes. The limit of 511 would fall inside the 256th
// character, so 255 remain, which is 510 bytes, the last one at offset 508. Row 36 is left out of
// the helper's table because a duplicate id would reject it.
TEST_F(LoadStrings, ALongTextIsCutTo511BytesWithoutSplittingACharacter) {
    std::string content = tableWithAllIds("t", 36) + "36\t";
    for (int i = 0; i < 300; ++i)
        content += "\xC3\xBC"; // ü
    host_->language = makeLanguage(content + "\n");
    host::HostApp = host_;
    ASSERT_TRUE(host::LoadStrings());
    EXPECT_EQ(host::resMsgNoDrawing1.size(), 510u);
    EXPECT_EQ(host::resMsgNoDrawing1.substr(508), "\xC3\xBC");
}

// The locale variables for one test.
class LocaleFont : public ::testing::Test {
protected:
    // Copies the values into strings, since a later setenv may invalidate what getenv returned.
    // LC_ALL is not cleared here because each case sets it.
    void SetUp() override {
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* value = std::getenv(v))
                saved_.emplace_back(v, value);
        ::unsetenv("LC_MESSAGES");
        ::unsetenv("LANG");
    }
    // Clears all three before restoring, so a variable that was unset before the test ends up
    // unset again.
    void TearDown() override {
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"})
            ::unsetenv(v);
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Holds name and value of only those variables that were set.
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LocaleFont, EastAsianLocalesGetTheirFaceCharsetAndNinePoints) {
    struct Case {
        const char* locale;
        int16_t charset;
        std::string face;
        double size;
    };
    const Case cases[] = {
        {"zh_TW.UTF-8", 136, "\u65B0\u7D30\u660E\u9AD4", 9},
        {"ja_JP.UTF-8", 128, "\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", 9},
        {"ko_KR.UTF-8", 129, "\uAD74\uB9BC", 9},
        {"zh_CN.UTF-8", 134, "\u5B8B\u4F53", 9},
        {"en_US.UTF-8", 0, "Design Face", 8.25},
        {"de_DE.UTF-8", 0, "Design Face", 8.25},
    };
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        // A new font for each case, so no face or size is carried over from the locale before.
        ui::StdFont font("Design Face", 8.25, 0);
        std::vector<std::string> writes;
        // Each entry is the font's whole state after one change, which makes the order of the
        // writes visible.
        font.onChanged([&](const ui::StdFont& f) {
            writes.push_back(std::to_string(f.charset()) + "|" + f.name() + "|" + std::to_string(f.size()));
        });
        host::SetLocaleFont(font);
        EXPECT_EQ(font.charset(), c.charset) << c.locale;
        EXPECT_EQ(font.name(), c.face) << c.locale;
        EXPECT_DOUBLE_EQ(font.size(), c.size) << c.locale;
        // A charset other than 0 marks the East Asian cases. They give three notifications:
        // charset, face, then size. For ja_JP the first entry starts with 128 but still has the
        // old face and 8.25 points.
        if (c.charset != 0) {
            ASSERT_EQ(writes.size(), 3u) << c.locale;
            EXPECT_EQ(writes[0], std::to_string(c.charset) + "|Design Face|8.250000") << "charset first";
            EXPECT_EQ(writes[1], std::to_string(c.charset) + "|" + c.face + "|8.250000") << "then the face";
        } else {
            // For other locales the font must not be touched at all, not even by writing equal
            // values.
            EXPECT_TRUE(writes.empty()) << c.locale;
        }
        EXPECT_EQ(font.toQFont().family().toStdString(), font.name()) << c.locale;
    }
}

} // namespace
