// What tavrello compare writes for people and tools beside the result sets: the PNG,
// the PDF report, --exit-zero, and runs without --results.

#include "TavrelloProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

using CompareOutputs = TavrelloProcess;

TEST_F(CompareOutputs, APngShowsTheChangesOverAFaintDrawingOne) {
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const QString b = QString::fromStdString(sample("bracket_B.svg"));
    const QString png = base("diff.png");
    const Outcome r = tavrello({"compare", a, b, "--png", png, "--resolution", "1", "--json"});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    EXPECT_FALSE(fs::exists(out.file("diff.Compare.BMP"))) << "no result set without --results";
    QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(1000, 750));
    // Every pixel falls into one class at most. Additions and removals are matched by their exact
    // colour, so they must be painted without blending. Grey means three equal channels from 0xBF
    // to 0xFE, which leaves out the white paper; black means all channels below 0x80.
    int green = 0, blue = 0, grey = 0, black = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (c == qRgb(0, 0xC0, 0))
                ++green;
            else if (c == qRgb(0, 0, 0xFF))
                ++blue;
            else if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) >= 0xBF && qRed(c) < 0xFF)
                ++grey;
            else if (qRed(c) < 0x80 && qGreen(c) < 0x80 && qBlue(c) < 0x80)
                ++black;
        }
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    // The picture has the size of the compared sheet, so each added or removed pixel in the JSON
    // counts must appear as exactly one coloured pixel.
    EXPECT_EQ(green, o["additions"].toInt());
    EXPECT_EQ(blue, o["removals"].toInt());
    EXPECT_GT(grey, 1000) << "drawing 1 is not under the changes";
    EXPECT_EQ(black, 0) << "drawing 1 is shown at full darkness";
    // The PNG is listed under "files" like a result file, as the last entry.
    EXPECT_EQ(o["files"].toArray().last().toString(), png);
}

TEST_F(CompareOutputs, AReportHasAPagePerSheetPair) {
    const std::string real = sourceTree() + "/tests/data/real/pdf-schematic-two-pages/";
    const QString a = QString::fromStdString(real + "A_16n_schematic_28a305e.pdf");
    const QString b = QString::fromStdString(real + "B_16n_schematic_48e60a4.pdf");
    const QString report = base("report.pdf");
    // --exit-zero turns the code for differences into 0, so this checks that the report was
    // written whether or not the sheets differ.
    ASSERT_EQ(tavrello({"compare", a, b, "--report", report, "--resolution", "1", "--exit-zero"}).exitCode, 0);
    const Outcome info = [&] {
        QProcess p;
        p.start("pdfinfo", {report});
        p.waitForFinished(30000);
        return Outcome{p.exitCode(), p.readAllStandardOutput().toStdString(), {}};
    }();
    if (info.exitCode != 0)
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    // The run of spaces is pdfinfo's own column padding and is part of the match.
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
}

// --exit-zero changes 1 to 0 and nothing else: a missing drawing still gives 2 and an unwritable
// set 3, so a script can use it without losing real failures.
TEST_F(CompareOutputs, ExitZeroOnlyHidesDifferences) {
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const QString b = QString::fromStdString(sample("bracket_B.svg"));
    struct Case {
        const char* what;
        QStringList args;
        int exitCode;
    };
    // The last three rows do without --exit-zero and cover the outputs themselves. An unwritable
    // PNG is a write failure, 3. Naming no output at all, or a PNG whose name doesn't end in .png,
    // is an argument error, 2.
    const Case cases[] = {
        {"differences", {a, b, "--results", base("d"), "--resolution", "1", "--exit-zero"}, 0},
        {"a missing drawing", {base("none.svg"), b, "--results", base("m"), "--exit-zero"}, 2},
        {"a result set that can't be written",
         {a, b, "--results", base("no/such"), "--resolution", "1", "--exit-zero"},
         3},
        {"a PNG that can't be written", {a, b, "--png", base("no/such.png"), "--resolution", "1"}, 3},
        {"no output named", {a, b}, 2},
        {"a PNG not named .png", {a, b, "--png", base("x.bmp")}, 2},
    };
    for (const Case& c : cases) {
        QStringList args{"compare"};
        args += c.args;
        const Outcome r = tavrello(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err;
    }
}

} // namespace
