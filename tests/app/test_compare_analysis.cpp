// tavrello compare with --align, --tolerance and --ignore, and the change regions, on
// drawings made here: a sheet of holes and lines, its copy shifted as a whole, with
// one real change.

#include "TavrelloProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace apptest;

namespace {

// 100 x 75 mm drawn into 1000 x 750 px at resolution 1: 10 px a millimetre.
std::string sheet(int dx, int dy, bool change, double holeX = 100, double strokeWidth = 1.5) {
    // One viewBox unit is one pixel at resolution 1, so dx and dy are shifts in whole pixels. The
    // translate sits on the group and not on the svg element: the border, holes and extra line
    // move together while the page keeps its size.
    std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='75mm' viewBox='0 0 1000 750'>"
                    "<g transform='translate(" +
                    std::to_string(dx) + "," + std::to_string(dy) + ")' fill='none' stroke='black' stroke-width='" +
                    std::to_string(strokeWidth) + "'><rect x='20' y='20' width='960' height='710'/>";
    // Hole centres run from x 100 to 870 and y 100 to 580. The top left one takes holeX, so a call
    // can move a single hole and leave the other 39 where they are.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 5; ++j)
            s += "<circle cx='" + std::to_string(i == 0 && j == 0 ? holeX : 100 + i * 110) + "' cy='" +
                 std::to_string(100 + j * 120) + "' r='12'/>";
    // The line lies between the border at y 20 and the top of the first hole row at y 88, so it
    // touches neither and forms a change of its own. It is 200 pixels long, which is why the tests
    // can ask for more than 150 additions.
    if (change)
        s += "<line x1='500' y1='60' x2='700' y2='60'/>";
    return s + "</g></svg>";
}

// Adds drawing files and parsed JSON to the process fixture. Drawings land in the fixture's out
// folder.
class CompareAnalysis : public TavrelloProcess {
protected:
    // The temporary stream closes at the end of its statement, so the file is complete before a
    // child process opens it. Writing the same name again replaces the earlier drawing.
    QString write(const char* name, const std::string& svg) {
        std::ofstream(out.file(name)) << svg;
        return QString::fromStdString(out.file(name));
    }
    // Runs compare at resolution 1 and returns the first entry of "sheets". Output that doesn't
    // parse gives an empty object, so the caller's own checks fail too. The default exit code 1
    // means differences are expected; pass 0 where options should drop them all.
    QJsonObject pair(const QStringList& args, int expectedExit = 1) {
        QStringList all{"compare"};
        all << args << "--resolution"
            << "1"
            << "--json";
        const Outcome r = tavrello(all);
        // EXPECT and not ASSERT: a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_EQ(r.exitCode, expectedExit) << r.err;
        last = r;
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["sheets"][0].toObject();
    }
    // Output of the latest pair() call, for failure messages; the next call overwrites it.
    Outcome last;
};

TEST_F(CompareAnalysis, AlignFindsTheWholeSheetShiftAndLeavesTheRealChange) {
    const QString a = write("a.svg", sheet(0, 0, false));
    // The signs differ between the axes and between the two shifts, so swapped axes or a reversed
    // direction would fail.
    for (const auto& [dx, dy] : {std::pair{1, -1}, {-3, 2}}) {
        const QString b = write("b.svg", sheet(dx, dy, true));
        const QJsonObject exact = pair({a, b});
        // The hint comes from sampled rows and may be a pixel off; --align is exact.
        const QJsonArray hint = exact["suggested_shift"].toArray();
        ASSERT_EQ(hint.size(), 2) << dx << "," << dy << last.out;
        EXPECT_LE(std::abs(hint[0].toInt() - dx), 1) << dx << "," << dy;
        EXPECT_LE(std::abs(hint[1].toInt() - dy), 1) << dx << "," << dy;

        const QJsonObject aligned = pair({a, b, "--align", "--tolerance", "1"});
        EXPECT_EQ(aligned["shift_px"].toArray(), (QJsonArray{dx, dy}));
        // Compared for equality, so the program has to arrive at the same double as this product:
        // for -3 that is -0.30000000000000004, which -3 / 10 does not give.
        EXPECT_EQ(aligned["shift_units"].toArray()[0].toDouble(), dx * 0.1);
        ASSERT_EQ(aligned["regions"].toArray().size(), 1) << last.out;
        const QJsonObject region = aligned["regions"][0].toObject();
        // The line from (50, 6) to (70, 6) mm, in drawing 1's place.
        const QJsonArray box = region["unit_box"].toArray();
        // The box reads left, top, right, bottom, and 0.3 mm is 3 pixels. With dx = -3 the line
        // runs from 49.7 to 69.7 mm in drawing 2 itself.
        EXPECT_NEAR(box[0].toDouble(), 50.0, 0.3);
        EXPECT_NEAR(box[2].toDouble(), 70.0, 0.3);
        EXPECT_NEAR(box[1].toDouble(), 6.0, 0.3);
        // Once the shift is undone, nothing of drawing 1 is missing from drawing 2, so what
        // remains is additions alone.
        EXPECT_EQ(aligned["removals"].toInt(), 0);
        EXPECT_GT(aligned["additions"].toInt(), 150);
    }
}

TEST_F(CompareAnalysis, ToleranceDropsAWiderStrokeButNotAMovedHole) {
    const QString a = write("a.svg", sheet(0, 0, false));
    // Going from 1.5 to 2.5 widens a stroke by half a pixel on each side, within the tolerance of
    // 1.
    const QString wider = write("wider.svg", sheet(0, 0, false, 100, 2.5));
    // A hole of radius 12 moved by 30 does not overlap its old place: the outlines end at x 112
    // and start again at x 118.
    const QString moved = write("moved.svg", sheet(0, 0, false, 130));
    const QJsonObject exact = pair({a, wider});
    EXPECT_GT(exact["additions"].toInt(), 0);
    const QJsonObject tolerant = pair({a, wider, "--tolerance", "1"}, 0);
    EXPECT_EQ(tolerant["additions"].toInt() + tolerant["removals"].toInt(), 0) << last.out;
    // Tolerated pixels move to a count of their own, so the exact run's additions must all turn up
    // there.
    EXPECT_EQ(tolerant["tolerated_additions"].toInt(), exact["additions"].toInt());
    const QJsonObject hole = pair({a, moved, "--tolerance", "1"});
    EXPECT_GT(hole["additions"].toInt(), 0);
    EXPECT_GT(hole["removals"].toInt(), 0);
    // The old and new outline, some 6 pixels apart, are reported as one region.
    ASSERT_EQ(hole["regions"].toArray().size(), 1);
}

TEST_F(CompareAnalysis, IgnoredBoxesDropTheirDifferencesInEveryUnit) {
    const QString a = write("a.svg", sheet(0, 0, false));
    const QString b = write("b.svg", sheet(0, 0, true));
    // Three spellings that each cover the line at 50 to 70 mm, y 6 mm. In percent of a 100 x 75 mm
    // sheet, the last box is 45 to 75 mm by 3.75 to 8.25 mm. Its place at the end matters: each
    // run overwrites the same result set, and the sidecar check below expects this box.
    for (const char* box : {"45,4,75,8", "45,4,75,8mm", "45,5,75,11%"}) {
        const QJsonObject o = pair({a, b, "--ignore", box, "--results", base("ign")}, 0);
        EXPECT_EQ(o["additions"].toInt(), 0) << box << last.out;
        EXPECT_GT(o["ignored_additions"].toInt(), 150) << box;
        EXPECT_TRUE(o["regions"].toArray().isEmpty()) << box;
    }
    // The set keeps what it was compared with, and an exact run over it drops that.
    const QJsonObject sidecar = QJsonDocument::fromJson([&] {
                                    QFile f(base("ign") + ".Compare.json");
                                    f.open(QIODevice::ReadOnly);
                                    return f.readAll();
                                }())
                                    .object();
    EXPECT_EQ(sidecar["options"]["ignore"].toArray().first().toString(), "45,5,75,11%");
    // As placed on the picture, for a viewer that does not know the sheet's size.
    EXPECT_EQ(sidecar["ignore_px"].toArray().size(), 1);
    EXPECT_EQ(sidecar["ignored_additions"].toInt(),
              pair({a, b, "--ignore", "45,5,75,11%"}, 0)["ignored_additions"].toInt());
    // Same base name, no options: the sidecar of the earlier run has to go, or it would describe a
    // comparison that this set no longer holds.
    pair({a, b, "--results", base("ign")});
    EXPECT_FALSE(fs::exists(base("ign").toStdString() + ".Compare.json"));

    // Too few numbers, a right edge left of the left one, no numbers, and an unknown unit: each is
    // an argument error.
    for (const char* bad : {"1,2,3", "5,5,1,1", "a,b,c,d", "1,2,3,4in"}) {
        const Outcome r = tavrello({"compare", a, b, "--ignore", bad, "--json"});
        EXPECT_EQ(r.exitCode, 2) << bad;
    }
}

TEST_F(CompareAnalysis, RegionsComeInReadingOrderAndTheExactRunKeepsTheDesignsFiles) {
    const QString a = write("a.svg", sheet(0, 0, false));
    const QString b = write("b.svg", sheet(0, 0, true, 130));
    const QJsonObject o = pair({a, b, "--results", base("exact")});
    const QJsonArray regions = o["regions"].toArray();
    ASSERT_EQ(regions.size(), 2) << last.out;
    // The new line (y 6 mm) comes before the moved hole (y 10 mm).
    EXPECT_LT(regions[0]["y"].toInt(), regions[1]["y"].toInt());
    // Summed over the regions, the additions must give the sheet's total, so no changed pixel is
    // left out or counted twice.
    int64_t additions = 0;
    for (const QJsonValue& r : regions)
        additions += r["additions"].toInt();
    EXPECT_EQ(additions, o["additions"].toInt());
    EXPECT_FALSE(fs::exists(base("exact").toStdString() + ".Compare.json")) << "no options, no sidecar";
    EXPECT_NE(last.out.find("\"regions\""), std::string::npos);
}

} // namespace
