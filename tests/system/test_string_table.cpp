/*
 * Checks the parser for id-and-text tables and the handle-based functions that load such tables
 * and copy texts out of them. The first tests parse strings in memory and expect either a complete
 * table or an error that names the line. The StringModules fixture writes real files to a
 * temporary folder, loads them to a handle, reads texts into fixed buffers and frees the handle.
 * Failures there show as 0 or false, with the reason of a failed load in LastModuleError.
 */
#include "platform/system/StringModules.h"
#include "platform/system/StringTable.h"
#include "support/Fifo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using sys::StringTable;
using sys::StringTableError;

// Seven lines give five entries, as the comment and the blank line do not count. The byte order
// mark has to be dropped before the first line is recognised as a comment, and 0040 is read as
// decimal 40.
TEST(StringTable, ReadsCommentsEscapesCrLfBomAndLastLineWithoutNewline) {
    const StringTable t = StringTable::parse("\xEF\xBB\xBF# a comment\r\n"
                                             "1\tDrawing 1\r\n"
                                             "\n"
                                             "2\tTab\\there\\nnew line \\\\ done\n"
                                             "30\tDiff\terences\n"
                                             "0040\tOptions\n"
                                             "47\t\xE6\x96\xB0\xE7\xB4\xB0");
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ(*t.find(1), "Drawing 1");
    EXPECT_EQ(*t.find(2), "Tab\there\nnew line \\ done");
    EXPECT_EQ(*t.find(30), "Diff\terences") << "a raw tab after the first belongs to the text";
    EXPECT_EQ(*t.find(40), "Options");
    EXPECT_EQ(*t.find(47), "\xE6\x96\xB0\xE7\xB4\xB0");
    EXPECT_EQ(t.find(31), nullptr);
    EXPECT_EQ(t.find(0), nullptr);
    // An id beyond the valid range is simply not found; looking it up is no error.
    EXPECT_EQ(t.find(70000), nullptr);
}

// A row with nothing after the tab is present with an empty text, which find() keeps apart from a
// missing id by a non-null pointer.
TEST(StringTable, EmptyTextLoadsAsEmpty) {
    const StringTable t = StringTable::parse("5\t\n");
    ASSERT_NE(t.find(5), nullptr);
    EXPECT_EQ(*t.find(5), "");
}

TEST(StringTable, AnyMalformedLineFailsTheWholeTable) {
    struct Case {
        const char* name;
        std::string content;
        int line;
    };
    const Case cases[] = {
        {"no tab", "1\tok\n2 Drawing 2\n", 2},
        {"empty id", "\tDrawing\n", 1},
        {"id not a number", "x1\tDrawing\n", 1},
        {"signed id", "+1\tDrawing\n", 1},
        {"space in id", " 1\tDrawing\n", 1},
        {"id zero", "0\tDrawing\n", 1},
        {"id too large", "65536\tDrawing\n", 1},
        {"id far too large", "99999999999999999999\tDrawing\n", 1},
        {"duplicate id", "1\ta\n# x\n01\tb\n", 3},
        {"stray continuation byte", "1\ta\x80z\n", 1},
        {"truncated sequence", "1\ta\xE6\x96\n", 1},
        {"overlong slash", "1\t\xC0\xAF\n", 1},
        {"surrogate", "1\t\xED\xA0\x80\n", 1},
        {"above U+10FFFF", "1\t\xF4\x90\x80\x80\n", 1},
        {"invalid UTF-8 in a comment", "# \xFF\n1\ta\n", 1},
        {"unknown escape", "1\tC:\\temp\\x\n", 1},
        {"backslash at the end", "1\tabc\\\n", 1},
    };
    for (const Case& c : cases) {
        // ADD_FAILURE only records the failure, so the remaining cases still run when one table
        // loads unexpectedly.
        try {
            StringTable::parse(c.content, "t.tsv");
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const StringTableError& e) {
            EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
            // A search with rfind from position 0 matches only at the very start, so the message
            // has to begin with file name and line.
            EXPECT_EQ(std::string(e.what()).rfind("t.tsv:" + std::to_string(c.line) + ": ", 0), 0u)
                << c.name << ": " << e.what();
        }
    }
}

// Gives each test a folder named after the process id and deletes it with everything in it
// afterwards.
class StringModules : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tavrello-modules-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the path as a string, so a call can be passed straight to LoadLibrary. The file is
    // closed by then.
    std::string write(const std::string& name, const std::string& content) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    fs::path dir_;
};

// Whole characters are kept up to 511 bytes: 170 of three bytes make 510, and 127 of four bytes
// make 508. With 600 characters in each row even the ASCII text is too long.
TEST_F(StringModules, LoadStringCutsAt511BytesOnACharacterBoundary) {
    struct Case {
        const char* name;
        std::string character;
        size_t expectedBytes;
    };
    const Case cases[] = {
        {"ASCII", "a", 511},
        {"2-byte", "\xC3\xA9", 510},
        {"3-byte", "\xE6\x96\xB0", 510},
        {"4-byte", "\xF0\x9F\x98\x80", 508},
    };
    std::string content;
    for (size_t i = 0; i < std::size(cases); ++i) {
        content += std::to_string(i + 1) + "\t";
        for (int n = 0; n < 600; ++n)
            content += cases[i].character;
        content += "\n";
    }
    const sys::ModuleHandle h = sys::LoadLibrary(write("long.tsv", content));
    ASSERT_NE(h, 0) << sys::LastModuleError();
    for (size_t i = 0; i < std::size(cases); ++i) {
        char buffer[512];
        // Filled with a letter first, so that a zero found at the end must have been written by
        // LoadString.
        std::memset(buffer, 'Z', sizeof buffer);
        const int n = sys::LoadString(h, static_cast<uint32_t>(i + 1), buffer, 512);
        ASSERT_EQ(static_cast<size_t>(n), cases[i].expectedBytes) << cases[i].name;
        EXPECT_EQ(buffer[n], '\0') << cases[i].name;
        std::string expected;
        while (expected.size() < cases[i].expectedBytes)
            expected += cases[i].character;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), expected) << cases[i].name;
    }
    EXPECT_TRUE(sys::FreeLibrary(h));
}

// A result of 0 covers several situations: an empty text, an unknown id, a buffer without room for
// a character, and a handle that is unknown or already freed. Only the empty text is also checked
// for the terminator it leaves in the buffer.
TEST_F(StringModules, MissingOrEmptyIdsAndBadHandlesReportNoBytes) {
    const sys::ModuleHandle h = sys::LoadLibrary(write("t.tsv", "1\tOne\n2\t\n"));
    ASSERT_NE(h, 0);
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(sys::LoadString(h, 1, buffer, 8), 3);
    EXPECT_STREQ(buffer, "One");
    EXPECT_EQ(sys::LoadString(h, 2, buffer, 8), 0) << "empty text";
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(sys::LoadString(h, 31, buffer, 8), 0) << "missing id";
    EXPECT_EQ(sys::LoadString(h, 1, buffer, 1), 0) << "room for the terminator only";
    EXPECT_EQ(sys::LoadString(h, 1, buffer, 0), 0);
    EXPECT_EQ(sys::LoadString(h + 1000, 1, buffer, 8), 0) << "unknown handle";
    EXPECT_TRUE(sys::FreeLibrary(h));
    EXPECT_EQ(sys::LoadString(h, 1, buffer, 8), 0) << "freed handle";
    EXPECT_FALSE(sys::FreeLibrary(h)) << "freed twice";
}

TEST_F(StringModules, TablesThatDoNotLoadGiveNoHandleAndSayWhy) {
    // Compared at the end to show that none of the failed loads left a module registered.
    const int before = sys::LoadedModuleCount();
    EXPECT_EQ(sys::LoadLibrary((dir_ / "missing.tsv").string()), 0);
    EXPECT_NE(sys::LastModuleError().find("missing.tsv"), std::string::npos) << sys::LastModuleError();
    EXPECT_EQ(sys::LoadLibrary(dir_.string()), 0) << "a folder";
    {
        // Opening a FIFO for reading normally blocks until a writer appears, so the loader must
        // refuse it by its type. The inner block removes the helper before the next load.
        testsupport::Fifo fifo((dir_ / "pipe.tsv").string());
        EXPECT_EQ(sys::LoadLibrary(fifo.path()), 0) << "a FIFO, refused without waiting for a writer";
        EXPECT_NE(sys::LastModuleError().find("pipe.tsv: not a regular file"), std::string::npos)
            << sys::LastModuleError();
        EXPECT_FALSE(fifo.readerWaited());
    }
    EXPECT_EQ(sys::LoadLibrary(write("bad.tsv", "1\tok\n2\tbad\\q\n")), 0);
    // The parser's line number must survive into the module error; the bad escape is in the second
    // line.
    EXPECT_NE(sys::LastModuleError().find("bad.tsv:2"), std::string::npos) << sys::LastModuleError();
    EXPECT_EQ(sys::LoadedModuleCount(), before);
}

} // namespace
