// `tavrello compare` on drawings of several sheets: pairing as a user reads it in the
// JSON, the names of the result sets, the exit codes, blank and given pairs. The
// drawings are real pages rearranged with pdfseparate and pdfunite.

#include "TavrelloProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace apptest;

namespace {

// Each test builds its multi-page drawings from one shared pool of single-page PDFs, which the
// suite splits once. A page is known by prefix and number, so "a2" is page 2 of the first
// schematic, and the matching "b" and "brB" pages are the revisions of "a" and "brA".
class CompareSheets : public TavrelloProcess {
protected:
    // Runs once, before the first test. If either tool is missing it returns with pages_ still
    // null, which is what SetUp checks to skip each test.
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable("pdfunite").isEmpty() ||
            QStandardPaths::findExecutable("pdfseparate").isEmpty())
            return;
        // Must come before the separate() calls, which build their output paths from pages_.
        pages_ = new TempDir;
        const std::string real = sourceTree() + "/tests/data/real/";
        separate(real + "pdf-schematic-two-pages/A_16n_schematic_28a305e.pdf", "a");
        separate(real + "pdf-schematic-two-pages/B_16n_schematic_48e60a4.pdf", "b");
        separate(real + "pdf-sheet-holes-moved/A_frame_gantry_9345a5b.pdf", "g");
        separate(sample("bracket_A.pdf"), "brA");
        separate(sample("bracket_B.pdf"), "brB");
    }
    static void TearDownTestSuite() {
        // Deleting null does nothing, so this also holds when the tools were missing and no folder
        // was made.
        delete pages_;
        pages_ = nullptr;
    }
    void SetUp() override {
        if (!pages_)
            GTEST_SKIP() << "poppler-utils (pdfunite, pdfseparate) is not installed";
    }

    static void separate(const std::string& pdf, const std::string& prefix) {
        // pdfseparate replaces %d with the page number, so prefix "a" and a two-page PDF give
        // a1.pdf and a2.pdf.
        QProcess::execute("pdfseparate",
                          {QString::fromStdString(pdf), QString::fromStdString(pages_->file(prefix + "%d.pdf"))});
    }
    // A PDF of the named pages ("a1", "b2", "g1", ...).
    QString unite(const char* name, const std::vector<std::string>& pages) {
        QStringList args;
        for (const std::string& p : pages)
            args << QString::fromStdString(pages_->file(p + ".pdf"));
        // One page needs no uniting, so it is copied. QFile::copy doesn't overwrite, so a name
        // must not be used twice within one output folder.
        if (pages.size() == 1) {
            QFile::copy(args[0], base(name));
            return base(name);
        }
        // pdfunite takes its sources first and the destination as the last argument.
        args << base(name);
        EXPECT_EQ(QProcess::execute("pdfunite", args), 0);
        return base(name);
    }
    // Expects standard output to be one JSON document and nothing else. Anything else parses to an
    // empty object, so lookups then give 0, an empty string or an empty array.
    QJsonObject json(const Outcome& r) { return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object(); }
    // "1-2 2-1 4-3 1- -2" from the JSON's sheets and unmatched, in their order.
    static std::string pairing(const QJsonObject& o) {
        std::string s;
        for (const QJsonValue& v : o["sheets"].toArray())
            s += (s.empty() ? "" : " ") + std::to_string(v["index1"].toInt()) + "-" +
                 std::to_string(v["index2"].toInt());
        // The dash stays on the side of the missing partner: sheet 3 of drawing 1 alone is "3-",
        // sheet 2 of drawing 2 alone is "-2". These follow all the pairs, whatever their numbers.
        for (const QJsonValue& v : o["unmatched"].toArray())
            s += std::string(s.empty() ? "" : " ") + (v["drawing"].toInt() == 1
                                                          ? std::to_string(v["index"].toInt()) + "-"
                                                          : "-" + std::to_string(v["index"].toInt()));
        return s;
    }

    // Static because the suite's set-up and tear-down are static; null means that the tools are
    // missing.
    static TempDir* pages_;
};
TempDir* CompareSheets::pages_ = nullptr;

TEST_F(CompareSheets, PairsMovedDroppedAndAddedPagesByWhatTheyShow) {
    struct Case {
        const char* what;
        std::vector<std::string> drawing1, drawing2;
        std::string pairing;
        int exitCode;
    };
    // In the second case a1 finds its revision b1 on sheet 2 and a2 finds b2 on sheet 1, giving
    // "1-2 2-1"; brA1 goes with brB1 as "4-3", and g1 has no partner, hence "3-". The first case
    // holds a1 twice, and the copies must pair in order, not crosswise. In the third, an added
    // page alone is enough for exit code 1.
    const Case cases[] = {
        {"the same pages", {"a1", "a2", "a1"}, {"a1", "a2", "a1"}, "1-1 2-2 3-3", 0},
        {"pages swapped, one dropped, one changed",
         {"a1", "a2", "g1", "brA1"},
         {"b2", "b1", "brB1"},
         "1-2 2-1 4-3 3-",
         1},
        {"a one-page drawing gains a page", {"a1"}, {"a1", "g1"}, "1-1 -2", 1},
    };
    int k = 0;
    for (const Case& c : cases) {
        // The case number keeps drawings and results apart, as in d1-0.pdf and r0, so no case
        // finds files of an earlier one.
        const std::string n = std::to_string(k++);
        const QString d1 = unite(("d1-" + n + ".pdf").c_str(), c.drawing1);
        const QString d2 = unite(("d2-" + n + ".pdf").c_str(), c.drawing2);
        const Outcome r =
            tavrello({"compare", d1, d2, "--results", base(("r" + n).c_str()), "--resolution", "1", "--json"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err;
        const QJsonObject o = json(r);
        EXPECT_EQ(pairing(o), c.pairing) << c.what << "\n" << r.out;
        EXPECT_EQ(o["schema"].toInt(), 2);
        // Every pair is a set of its own, and the run lists them.
        for (const QJsonValue& v : o["sheets"].toArray()) {
            // An assertion that ends the test, because the third entry is read next. That entry is
            // the Compare picture.
            ASSERT_EQ(v["files"].toArray().size(), 3) << c.what;
            EXPECT_TRUE(fs::exists(v["files"][2].toString().toStdString()));
            EXPECT_EQ(v["paired_by"].toString(), "content") << c.what;
        }
        EXPECT_TRUE(fs::exists(out.file("r" + n + ".run.json"))) << c.what;
    }
}

TEST_F(CompareSheets, ResultSetsAreNamedAfterTheirSheets) {
    const QString d1 = unite("two1.pdf", {"a1", "a2"});
    const QString d2 = unite("two2.pdf", {"b1", "b2"});
    const Outcome r = tavrello({"compare", d1, d2, "--results", base("job"), "--resolution", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Two pairs with three pictures each: all six files must be there, each set carrying both
    // sheet names after the base name.
    for (const char* set : {"job.Sheet1-Sheet1", "job.Sheet2-Sheet2"})
        for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
            EXPECT_TRUE(fs::exists(out.file(std::string(set) + suffix))) << set << suffix;
    // With several pairs, no set may take the bare base name, which would not say which pair it
    // shows.
    EXPECT_FALSE(fs::exists(out.file("job.Compare.BMP")));
    EXPECT_NE(r.out.find("Sheet2 <-> Sheet2 (content): 1000 x 750: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("total: 2 sheet pairs"), std::string::npos) << r.out;
}

TEST_F(CompareSheets, AGivenPairIsOneSetWithTheUsualNames) {
    // The revised pages are in reverse order, so the revision of sheet 1 is sheet 2 of this
    // drawing.
    const QString d1 = unite("given1.pdf", {"a1", "a2"});
    const QString d2 = unite("given2.pdf", {"b2", "b1"});
    struct Case {
        const char* spec;
        int exitCode;
        const char* sheet1;
        const char* sheet2;
    };
    // Either side of the colon may be a number or a sheet name, and the two can be mixed. Without
    // a colon, "current" gives the first sheet of both drawings here.
    const Case cases[] = {
        {"1:2", 1, "Sheet1", "Sheet2"},
        {"Sheet2:1", 1, "Sheet2", "Sheet1"},
        {"current", 1, "Sheet1", "Sheet1"},
    };
    for (const Case& c : cases) {
        const Outcome r =
            tavrello({"compare", d1, d2, "--results", base("given"), "--resolution", "1", "--sheet", c.spec, "--json"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.spec << "\n" << r.err;
        const QJsonArray sheets = json(r)["sheets"].toArray();
        ASSERT_EQ(sheets.size(), 1) << c.spec << r.out;
        EXPECT_EQ(sheets[0]["sheet1"].toString(), c.sheet1) << c.spec;
        EXPECT_EQ(sheets[0]["sheet2"].toString(), c.sheet2) << c.spec;
        EXPECT_EQ(sheets[0]["paired_by"].toString(), "given");
        // Unlike a run that pairs several sheets, a given pair adds no sheet names to its files.
        EXPECT_EQ(sheets[0]["files"][2].toString(), base("given") + ".Compare.BMP");
    }
    // The pair 1:2 of these drawings is one sheet and its revision: fewer differences
    // than sheet 1 against sheet 1, which are different sheets.
    const auto count = [&](const char* spec) {
        const QJsonObject o =
            json(tavrello({"compare", d1, d2, "--results", base("n"), "--resolution", "1", "--sheet", spec, "--json"}));
        // Additions and removals are summed, so ink that moved counts on both sides.
        return o["additions"].toInt() + o["removals"].toInt();
    };
    EXPECT_LT(count("1:2"), count("1:1"));

    // Both drawings have two sheets, so 7 fits neither a number nor a name. Exit code 2 keeps this
    // error apart from 1, which means differences.
    const Outcome bad = tavrello({"compare", d1, d2, "--results", base("bad"), "--sheet", "7"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("no sheet named '7'"), std::string::npos) << bad.err;
}

TEST_F(CompareSheets, BlankSheetsAreNeverNoDifferences) {
    TempDir svg;
    const std::string blank = svg.file("blank.svg"), ink = svg.file("ink.svg");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before tavrello reads it. The drawing has a size but no elements.
    std::ofstream(blank) << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='75'/>";
    std::ofstream(ink) << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='75'><rect x='10' y='10' "
                          "width='20' height='20'/></svg>";
    const QString b = QString::fromStdString(blank), i = QString::fromStdString(ink);
    const Outcome both = tavrello({"compare", b, b, "--results", base("bb"), "--resolution", "1", "--json"});
    // The same file is given twice, yet the code must not be 0: two empty pictures match without
    // showing that anything was compared.
    EXPECT_EQ(both.exitCode, 1) << "a pair blank on both sides was not compared";
    const QJsonObject o = json(both);
    EXPECT_TRUE(o["sheets"][0]["blank1"].toBool());
    EXPECT_TRUE(o["sheets"][0]["blank2"].toBool());
    const Outcome text = tavrello({"compare", b, b, "--results", base("bb"), "--resolution", "1"});
    EXPECT_NE(text.out.find("both blank: not compared"), std::string::npos) << text.out;

    // Only the second drawing is blank here, so the message must name that side.
    const Outcome one = tavrello({"compare", i, b, "--results", base("ib"), "--resolution", "1"});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_NE(one.out.find("(drawing 2 blank)"), std::string::npos) << one.out;
}

TEST_F(CompareSheets, DetachedPairsEverySheetWithItself) {
    // The two pages differ, so a pairing of sheet 1 with sheet 2 would show up as differences
    // instead of exit code 0.
    const QString d = unite("det.pdf", {"a1", "g1"});
    const Outcome r = tavrello({"compare", "--detached", d, "--results", base("det"), "--resolution", "1", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = json(r);
    EXPECT_EQ(pairing(o), "1-1 2-2");
    // Detached sheets are paired by position, without a look at their content.
    EXPECT_EQ(o["sheets"][1]["paired_by"].toString(), "order");
}

} // namespace

namespace {

// A paper-space layout seen only through an old-style viewport: both revisions render,
// and the labels the revision adds are differences, not "no differences".
TEST_F(TavrelloProcess, APaperSpaceLayoutThroughAnOldStyleViewportIsCompared) {
    const QString a = QString::fromStdString(sourceTree() + "/tests/dxf/fixtures/r12_viewport_A.dxf");
    const QString b = QString::fromStdString(sourceTree() + "/tests/dxf/fixtures/r12_viewport_B.dxf");
    const Outcome r = tavrello({"compare", a, b, "--results", base("r12"), "--resolution", "1", "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    // The model and the layout that shows it, each paired by its name.
    ASSERT_EQ(o["sheets"].toArray().size(), 2) << r.out;
    // The model comes first in the list, so the layout is at index 1.
    const QJsonValue layout = o["sheets"][1];
    EXPECT_EQ(layout["sheet1"].toString(), "Layout1");
    // Neither side may be blank: a viewport that drew nothing would leave an empty layout, and the
    // additions checked below would mean little.
    EXPECT_FALSE(layout["blank1"].toBool());
    EXPECT_FALSE(layout["blank2"].toBool());
    EXPECT_GT(layout["additions"].toInt(), 0);
}

// A sheet whose picture leaves entities out says so, so nobody takes it for complete.
TEST_F(TavrelloProcess, APairSaysWhatItsPicturesLeaveOut) {
    // Its pictures are missing beside the copy: the frames are drawn, the images skipped.
    const std::string copy = out.file("image.dxf");
    fs::copy_file(sourceTree() + "/tests/dxf/fixtures/image.dxf", copy);
    const QString d = QString::fromStdString(copy);
    const Outcome r = tavrello({"compare", d, d, "--resolution", "1", "--json"});
    // The drawing is compared with itself, so there are no differences; skipped images are
    // reported but don't change the exit code.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    // The skipped entities are counted by type, here for drawing 1.
    EXPECT_GT(o["sheets"][0]["skipped1"]["IMAGE"].toInt(), 0) << r.out;
    const Outcome text = tavrello({"compare", d, d, "--resolution", "1", "--results", base("sk")});
    EXPECT_NE(text.out.find("leaves out IMAGE"), std::string::npos) << text.out;
}

} // namespace
