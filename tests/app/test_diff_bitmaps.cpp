/*
 * Runs the built program's diff-bitmaps command on tiny bitmaps written from rows of text, where
 * "#" is ink and "." is paper, and checks what a caller sees: exit code, text, JSON and error
 * messages. Each test writes its pictures into a temporary folder and starts a new process for
 * each run. The exit code is 0 for equal pictures, 1 for differences and 2 for errors.
 */
#include "support/BmpFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct ProcessRun {
    int exitCode;
    QByteArray out, err;
};

ProcessRun tavrello(const QStringList& args) {
    QProcess p;
    p.start(TAVRELLO_EXE, args);
    p.waitForFinished(60000);
    // A crash becomes -1, which matches none of the codes the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

TEST(DiffBitmaps, ExitCodesSayWhetherTheRenderingsDiffer) {
    TempDir dir;
    const QString a = QString::fromStdString(writeAsciiBmp(dir, "a.bmp", {"#...", "...."}));
    const QString b = QString::fromStdString(writeAsciiBmp(dir, "b.bmp", {"....", "..#."}));
    ProcessRun same = tavrello({"diff-bitmaps", a, a});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_TRUE(same.out.contains("4 x 2: 0 additions")) << same.out.toStdString();

    // Positions are column and row, counted from 1. The ink at (1, 1) is only in the baseline, a
    // removal; that at (3, 2) is only in the new picture, an addition.
    ProcessRun diff = tavrello({"diff-bitmaps", a, b});
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_TRUE(diff.out.contains("1 additions (first (3, 2)), 1 removals (first (1, 1))")) << diff.out.toStdString();
}

TEST(DiffBitmaps, JsonHoldsSizesCountsFirstPositionsRegionsAndListsWhenAsked) {
    TempDir dir;
    const QString a = QString::fromStdString(writeAsciiBmp(dir, "a.bmp", {"#...", "...."}));
    // Against a.bmp, which has ink only at (1, 1), this adds (2, 1) and (4, 2) and removes (1, 1):
    // two additions and one removal.
    const QString b = QString::fromStdString(writeAsciiBmp(dir, "b.bmp", {".#..", "...#"}));
    ProcessRun r = tavrello({"diff-bitmaps", "--json", a, b});
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    EXPECT_EQ(o["schema"].toInt(), 1);
    EXPECT_EQ(o["width"].toInt(), 4);
    EXPECT_EQ(o["height"].toInt(), 2);
    EXPECT_EQ(o["additions"].toInt(), 2);
    EXPECT_EQ(o["removals"].toInt(), 1);
    EXPECT_EQ(o["first_addition"].toArray(), (QJsonArray{2, 1}));
    EXPECT_EQ(o["first_removal"].toArray(), (QJsonArray{1, 1}));
    // All three within the 4-pixel gap: one region over the whole picture.
    ASSERT_EQ(o["regions"].toArray().size(), 1);
    // The region runs from column 1, the removal, to column 4, the second addition.
    EXPECT_EQ(o["regions"][0]["width"].toInt(), 4);
    EXPECT_EQ(o["regions"][0]["additions"].toInt(), 2);
    EXPECT_FALSE(o.contains("addition_list")) << "the per-pixel lists come only with --lists";

    const QJsonObject listed =
        QJsonDocument::fromJson(tavrello({"diff-bitmaps", "--json", "--lists", a, b}).out).object();
    EXPECT_EQ(listed["addition_list"].toArray(), (QJsonArray{QJsonArray{2, 1}, QJsonArray{4, 2}}));
    EXPECT_EQ(listed["removal_list"].toArray(), (QJsonArray{QJsonArray{1, 1}}));

    ProcessRun same = tavrello({"diff-bitmaps", "--json", "--lists", a, a});
    const QJsonObject s = QJsonDocument::fromJson(same.out).object();
    // isNull is false for a missing key, so the key must be there and hold null when nothing was
    // added.
    EXPECT_TRUE(s["first_addition"].isNull());
    EXPECT_EQ(s["removal_list"].toArray().size(), 0);
    EXPECT_TRUE(s["regions"].toArray().isEmpty());
}

TEST(DiffBitmaps, ErrorsExitWith2AndSayWhy) {
    TempDir dir;
    const QString a = QString::fromStdString(writeAsciiBmp(dir, "a.bmp", {"#..."}));
    // Five bytes of plain text: the file exists but is no bitmap, so its error number must differ
    // from that of a missing file.
    writeFile(dir.file("text.bmp"), {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {{"diff-bitmaps", a, QString::fromStdString(dir.file("missing.bmp"))}, "error 53"},
        {{"diff-bitmaps", a, QString::fromStdString(dir.file("text.bmp"))}, "error 321"},
        {{"diff-bitmaps", a}, "expected BASELINE and NEW"},
        {{"diff-bitmaps", "--bogus", a, a}, "Unknown option"},
        {{"no-such-command"}, "unknown command"},
    };
    for (const Case& c : cases) {
        ProcessRun r = tavrello(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Errors go to standard error only, so a script that reads the output never gets half a
        // result.
        EXPECT_TRUE(r.out.isEmpty());
    }
}
