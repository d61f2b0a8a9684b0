// Bad input gets a clear error with a line number, and never a crash or a hang.

#include "DxfFixture.h"

#include "drawhost/dxf/DxfError.h"
#include "drawhost/dxf/DxfLimits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

using namespace dxftest;
using namespace drawhost::dxf;

namespace {

// One row of the table below: the text given to open, the code it must raise and a piece of the
// message. Only a piece is compared, so the wording around it may change.
struct BadCase {
    const char* name;
    std::string text;
    int code;
    const char* mustSay; // part of the message
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase;
// without it a failing case would print as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

// FAIL is reached only when open returns normally. Only DrawingError is caught, so another kind of
// exception goes on to gtest and fails the case.
TEST_P(BadInput, GivesItsErrorWithTheLine) {
    const BadCase& c = GetParam();
    try {
        open(c.text);
        FAIL() << c.name << ": opened without an error";
    } catch (const drawhost::DrawingError& e) {
        EXPECT_EQ(e.code(), c.code) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.mustSay), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("test.dxf"), std::string::npos) << e.what();
    }
}

const std::string kSelfBlock = block("A", insert("A", 0, 0));
// Neither block names itself, so comparing an insert with its direct parent would miss the loop A,
// B, A; the whole chain of open blocks counts.
const std::string kCycleBlocks = block("A", insert("B", 0, 0)) + block("B", insert("A", 1, 1));

INSTANTIATE_TEST_SUITE_P(
    Reader, BadInput,
    ::testing::Values(
        BadCase{"plain text", "hello world\nthis is not a drawing\n", kErrNotDxf, "not a DXF file"},
        BadCase{"empty", "", kErrNotDxf, "not a DXF file"},
        BadCase{"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0\x00\x00garbage", 30), kErrBinaryDxf,
                "binary DXF"},
        BadCase{"ends inside a section", "0\nSECTION\n2\nENTITIES\n" + line(0, 0, 1, 1), kErrTruncated,
                "line 1: section ENTITIES is not closed"},
        BadCase{"ends after a group code", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10", kErrTruncated, "line 7"},
        BadCase{"malformed group code", "0\nSECTION\n2\nENTITIES\n0\nLINE\nxx\n1.0\n0\nENDSEC\n", kErrMalformed,
                "line 7: malformed group code 'xx'"},
        BadCase{"malformed number", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1.5abc\n0\nENDSEC\n", kErrMalformed,
                "line 8: malformed value '1.5abc'"},
        BadCase{"block not closed", "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nX\n0\nENDSEC\n0\nEOF\n", kErrTruncated,
                "block 'X' is not closed"},
        BadCase{"block inserts itself", drawing(insert("A", 0, 0), kSelfBlock), kErrBlockCycle,
                "block 'A' inserts itself"},
        BadCase{"blocks insert each other", drawing(insert("A", 0, 0), kCycleBlocks), kErrBlockCycle, "inserts itself"},
        BadCase{"huge array", drawing(insert("B", 0, 0, "70\n1000\n71\n1000\n"), block("B", line(0, 0, 1, 1))),
                kErrLimit, "array"}));

TEST(ReaderLimits, DeepNestingIsRefusedByName) {
    std::string blocks;
    // Two blocks past the limit, so the chain is too deep whether or not the insert in the drawing
    // counts as a level. The last block holds a line, so there is no cycle to report instead.
    int depth = kMaxNestingDepth + 2;
    for (int i = 0; i < depth; ++i)
        blocks += block("B" + std::to_string(i),
                        i + 1 < depth ? insert("B" + std::to_string(i + 1), 1, 0) : line(0, 0, 1, 1));
    try {
        open(drawing(insert("B0", 0, 0), blocks));
        FAIL() << "opened";
    } catch (const drawhost::DrawingError& e) {
        EXPECT_EQ(e.code(), kErrLimit);
        EXPECT_NE(std::string(e.what()).find("nested deeper than"), std::string::npos) << e.what();
    }
}

TEST(ReaderLimits, ExponentialBlockExpansionStopsAtTheLimit) {
    // Each level inserts the next one in a 100-cell array: 100^5 lines if expanded.
    std::string blocks;
    // E0 to E3 insert the next block and E4 holds the line. No single array exceeds 10 x 10 cells,
    // so it is the product over the levels that has to be limited.
    for (int i = 0; i < 5; ++i)
        blocks += block("E" + std::to_string(i),
                        i < 4 ? insert("E" + std::to_string(i + 1), 0, 0, "70\n10\n71\n10\n44\n1\n45\n1\n")
                              : line(0, 0, 1, 1));
    try {
        open(drawing(insert("E0", 0, 0, "70\n10\n71\n10\n44\n1\n45\n1\n"), blocks));
        FAIL() << "opened";
    } catch (const drawhost::DrawingError& e) {
        EXPECT_EQ(e.code(), kErrLimit) << e.what();
    }
}

TEST(ReaderFiles, MissingFileIsFileNotFound) {
    try {
        openDxfDrawing("/nonexistent/folder/drawing.dxf");
        FAIL();
    } catch (const drawhost::DrawingError& e) {
        EXPECT_EQ(e.code(), kErrFileNotFound);
        EXPECT_NE(std::string(e.what()).find("/nonexistent/folder/drawing.dxf"), std::string::npos);
    }
}

std::string realDrawing(const char* rel) {
    // Binary mode keeps the file's own line endings. A file that cannot be opened gives an empty
    // string, which the caller has to check.
    std::ifstream f(realDrawingPath(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every prefix and many corrupted copies of a real file (and of the fixtures, whose
// viewport extended data, multileader sections, multiline parameters and MTEXT column
// data are read by position) either open and render or give a DrawingError: the reader
// never reads past its buffer, crashes or hangs.
TEST(ReaderRobustness, TruncatedAndCorruptedRealFilesNeverCrash) {
    for (const char* rel :
         {"singles/X05_ezdxf_dimension_in_block.dxf", "../../dxf/fixtures/r12_viewport_B.dxf",
          "../../dxf/fixtures/mleader.dxf", "../../dxf/fixtures/mline.dxf", "../../dxf/fixtures/mtext_columns.dxf",
          "../../dxf/fixtures/viewports.dxf", "../../dxf/fixtures/image.dxf"}) {
        SCOPED_TRACE(rel);
        std::string text = realDrawing(rel);
        // Must come before the loops: an empty text would make the modulo below divide by zero.
        ASSERT_FALSE(text.empty());
        // The fixed seed, set anew for each file, makes a failing attempt repeatable.
        std::mt19937 rnd(5);
        int opened = 0, refused = 0;
        // An attempt counts as opened only after every sheet has rendered; a DrawingError from
        // opening or from rendering counts as refused. Other exceptions escape and fail the test.
        auto attempt = [&](const std::string& t) {
            try {
                auto d = open(t);
                for (size_t s = 0; s < d->sheets().size(); ++s)
                    render(*d, s, 40, 30);
                ++opened;
            } catch (const drawhost::DrawingError&) {
                ++refused;
            }
        };
        for (int k = 0; k < 60; ++k)
            attempt(text.substr(0, rnd() % text.size()));
        const char junk[] = {'\0', '\r', '\n', '-', '9', 'e', ' ', '\xff', '0'};
        for (int k = 0; k < 60; ++k) {
            std::string t = text;
            for (int j = 0; j < 20; ++j)
                t[rnd() % t.size()] = junk[rnd() % sizeof junk];
            attempt(t);
        }
        // Each of the 60 + 60 attempts ends in exactly one counter. The next check makes sure that
        // some of the damage really was noticed.
        EXPECT_EQ(opened + refused, 120);
        EXPECT_GT(refused, 0);
    }
}

} // namespace
