// `tavrello compare` and `tavrello view` as a user runs them: one child process per
// case, each with its own settings folder and TEMP.

#include "TavrelloProcess.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace testsupport;
using namespace apptest;

namespace {

using CompareCommand = TavrelloProcess;

// The exit codes callers rely on: 0 for no differences, 1 for differences, 2 for a drawing that
// can't be read, 3 for results that can't be written.
TEST_F(CompareCommand, ExitCodesSayWhetherTheDrawingsDifferAndWhatFailed) {
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const QString b = QString::fromStdString(sample("bracket_B.svg"));
    // "files" is how many of the three BMPs of a set must exist after the run.
    struct Row {
        const char* what;
        QStringList args;
        int exitCode;
        int files;
    };
    // Each row has a base name of its own, so files from one row can't be counted for another. The
    // folder in the last row is not created, which makes its results unwritable.
    const Row rows[] = {
        {"identical", {a, a, "--results", base("same"), "--resolution", "1"}, 0, 3},
        {"different", {a, b, "--results", base("diff"), "--resolution", "1"}, 1, 3},
        {"missing drawing", {base("none.svg"), b, "--results", base("missing")}, 2, 0},
        {"unwritable results", {a, b, "--results", base("no-folder/job"), "--resolution", "1"}, 3, 0},
    };
    for (const Row& row : rows) {
        QStringList args{"compare"};
        args += row.args;
        const Outcome r = tavrello(args);
        EXPECT_EQ(r.exitCode, row.exitCode) << row.what << "\n" << r.out << r.err;
        // The base name is read back from the row's arguments, so each row must contain --results;
        // without it indexOf gives -1 and the first argument would be taken as the name.
        const QString name = row.args[row.args.indexOf("--results") + 1];
        int files = 0;
        for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
            files += fs::exists(name.toStdString() + suffix) ? 1 : 0;
        EXPECT_EQ(files, row.files) << row.what;
    }
    // These two runs check the text for people: the summary goes to standard output, the error to
    // standard error.
    const Outcome same = tavrello({"compare", a, a, "--results", base("same"), "--resolution", "1"});
    EXPECT_NE(same.out.find("1000 x 750: 0 additions, 0 removals"), std::string::npos) << same.out;
    const Outcome missing = tavrello({"compare", base("none.svg"), b, "--results", base("missing")});
    EXPECT_NE(missing.err.find("Drawing 1"), std::string::npos)
        << "the message goes to standard error: " << missing.err;
}

// Each case must be refused with exit code 2 and a message that starts with the command's name.
TEST_F(CompareCommand, BadArgumentsExitTwoAndWriteNothing) {
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const QStringList cases[] = {
        {"compare", a, a},                                                       // no --results
        {"compare", a, "--results", base("r")},                                  // one drawing
        {"compare", "--detached", a, a, "--results", base("r")},                 // detached takes one
        {"compare", a, a, "--results", base("r"), "--resolution", "9"},          // out of range
        {"compare", a, a, "--results", base("r"), "--resolution", "high"},       // no number
        {"compare", a, a, "--results", base("r"), "--renderings", base("none")}, // no such folder
        {"compare", a, a, "--results", base("r"), "--no-such-option"},
    };
    for (const QStringList& args : cases) {
        const Outcome r = tavrello(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find("tavrello compare:"), std::string::npos) << r.err;
    }
    // The cases that name results share the base "r", so one count after the loop shows that none
    // of them wrote a set.
    EXPECT_EQ(resultFiles("r"), 0);
}

TEST_F(CompareCommand, JsonParsesAndResolutionEightGivesFullSizeFiles) {
    const Outcome r = tavrello({"compare", QString::fromStdString(sample("bracket_A.pdf")),
                                QString::fromStdString(sample("bracket_B.pdf")), "--results", base("job"),
                                "--resolution", "8", "--json"});
    // Fatal, because after a failed run the JSON checks below would only add noise.
    ASSERT_EQ(r.exitCode, 1) << r.err;
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
    // The whole of standard output has to be one JSON document; a progress or summary line mixed
    // in would make the parse fail.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
    // In these tests, width grows by 500 pixels a step: 1000 at resolution 1, 1500 at 2 and 4500
    // at 8. The height is three quarters of it, here 3375.
    EXPECT_EQ(o["width"].toInt(), 4500);
    EXPECT_EQ(o["height"].toInt(), 3375);
    EXPECT_GT(o["additions"].toInt(), 0);
    EXPECT_GT(o["removals"].toInt(), 0);
    // isNull() is false for an absent key, so "message" must be present with the value null, not
    // left out.
    EXPECT_TRUE(o["message"].isNull());
    const QJsonArray files = o["files"].toArray();
    ASSERT_EQ(files.size(), 3);
    // The order of "files" is part of the output: the comparison picture comes last in the set.
    EXPECT_EQ(files[2].toString(), base("job") + ".Compare.BMP");
    for (const auto& file : files)
        EXPECT_EQ(bmpSize(file.toString().toStdString()), (std::pair<int32_t, int32_t>{4500, 3375}))
            << file.toString().toStdString();
}

// The stored setting counts only when asked for, so that moving the viewer's slider
// never changes what a job reports.
TEST_F(CompareCommand, ResolutionIsFixedUnlessStoredIsAskedForAndTheSettingIsLeftAlone) {
    // Stored before the first run and different from the default, so the widths tell the sources
    // apart: 1000 from the setting, 2000 from the default, 1500 from an explicit 2.
    storeResolution("1");
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const Outcome fixed = tavrello({"compare", a, a, "--results", base("f"), "--json"});
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(fixed.out)).object()["width"].toInt(), 2000)
        << fixed.out << fixed.err;
    const Outcome fromSetting = tavrello({"compare", a, a, "--results", base("s"), "--json", "--resolution", "stored"});
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(fromSetting.out)).object()["width"].toInt(), 1000)
        << fromSetting.out << fromSetting.err;
    const Outcome overridden = tavrello({"compare", a, a, "--results", base("o"), "--json", "--resolution", "2"});
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(overridden.out)).object()["width"].toInt(), 1500);
    // Read straight from the settings file after all three runs, to show that neither the default
    // nor an explicit resolution was written back.
    QSettings s(QString::fromStdString(config.file("Tavrello/Tavrello.ini")), QSettings::IniFormat);
    EXPECT_EQ(s.value("Options/Resolution").toString(), "1");
}

TEST_F(CompareCommand, RenderingsGoToAPrivateFolderThatIsRemovedUnlessOneIsGiven) {
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    ASSERT_EQ(tavrello({"compare", a, a, "--results", base("p"), "--resolution", "1"}).exitCode, 0);
    // temp is the folder the child gets as TEMP, so anything left in it comes from the run.
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the run's own renderings folder is left behind";

    const std::string kept = out.file("renderings");
    // The folder has to exist before the run: a --renderings folder that doesn't is an argument
    // error with exit code 2.
    fs::create_directory(kept);
    ASSERT_EQ(tavrello({"compare", a, a, "--results", base("k"), "--resolution", "1", "--renderings",
                        QString::fromStdString(kept)})
                  .exitCode,
              0);
    EXPECT_TRUE(fs::exists(kept + "/Compare.base.bmp"));
    EXPECT_TRUE(fs::exists(kept + "/Compare.current.bmp"));
}

// Declared here because the test below needs it first. The definition stands in a later unnamed
// namespace block, and all such blocks of one file are the same namespace.
std::string bytesOf(const std::string& path);

// Without --renderings the built-in host renders into memory and nothing goes through a
// rendering's file; the set is the same, byte for byte, also at a width whose file rows
// are padded (A4 at 37 dpi is 432 x 306 pixels).
TEST_F(CompareCommand, ASetRenderedInMemoryIsTheSetRenderedThroughFiles) {
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const QString b = QString::fromStdString(sample("bracket_B.pdf"));
    const std::string kept = out.file("renderings");
    fs::create_directory(kept);
    // Exit code 1 is required of both runs: two different drawings make the comparison picture
    // hold real changes, not just a blank result.
    ASSERT_EQ(tavrello({"compare", a, b, "--results", base("memory"), "--dpi", "37"}).exitCode, 1);
    ASSERT_EQ(tavrello({"compare", a, b, "--results", base("files"), "--dpi", "37", "--renderings",
                        QString::fromStdString(kept)})
                  .exitCode,
              1);
    for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"}) {
        const std::string memory = bytesOf(out.file("memory") + suffix);
        // bytesOf() gives an empty string for a file it can't open, and two empty strings are
        // equal. The lower bound, a 54-byte BMP header plus three bytes a pixel, keeps two missing
        // files from passing the next check.
        EXPECT_GT(memory.size(), 54u + 432u * 3u * 306u) << suffix;
        // A plain comparison inside EXPECT_TRUE, since EXPECT_EQ would print both files on
        // failure.
        EXPECT_TRUE(memory == bytesOf(out.file("files") + suffix)) << suffix;
    }
}

// The second run starts before the first is waited for, so they can overlap. It compares a drawing
// with itself: were it to pick up the other run's rendering of bracket_B, it would report
// differences and exit with 1.
TEST_F(CompareCommand, RunsSideBySideDoNotShareRenderings) {
    const QString a = QString::fromStdString(sample("bracket_A.pdf"));
    const QString b = QString::fromStdString(sample("bracket_B.pdf"));
    QProcess* different = start({"compare", a, b, "--results", base("d"), "--resolution", "5"});
    QProcess* same = start({"compare", a, a, "--results", base("s"), "--resolution", "5"});
    const Outcome d = finish(different);
    const Outcome s = finish(same);
    EXPECT_EQ(d.exitCode, 1) << d.err;
    EXPECT_EQ(s.exitCode, 0) << s.out << s.err;
}

// With --detached, one drawing is given and the rebuilt one takes the place of drawing 2. Exit
// code 0 means the two render alike, and a full set of three files is still written.
TEST_F(CompareCommand, DetachedComparesOneDrawingWithItsRebuild) {
    const Outcome r = tavrello({"compare", "--detached", QString::fromStdString(sample("bracket_A.pdf")), "--results",
                                base("det"), "--resolution", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(resultFiles("det"), 3);
}

TEST_F(CompareCommand, ViewOpensAResultSetOrSaysWhyNot) {
    const Outcome missing = tavrello({"view", base("none.Compare.BMP")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("file not found"), std::string::npos) << missing.err;

    const Outcome noDisplay = tavrello({"view"});
    EXPECT_EQ(noDisplay.exitCode, 2) << "an invisible window nobody can close would never end";

    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const QString b = QString::fromStdString(sample("bracket_B.svg"));
    // Makes the result set for the viewer to open; the exit code is 1 because the brackets differ.
    ASSERT_EQ(tavrello({"compare", a, b, "--results", base("v"), "--resolution", "1"}).exitCode, 1);
    const std::string png = out.file("viewer.png");
    // With --screenshot the viewer saves its picture and ends by itself, so the test can wait for
    // it.
    const Outcome shot = tavrello({"view", base("v") + ".Compare.BMP", "--screenshot", QString::fromStdString(png)});
    EXPECT_EQ(shot.exitCode, 0) << shot.err;
    // file_size() throws for a missing file, hence the test for existence first; a missing picture
    // counts as 0 bytes and fails the check.
    EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0, 1000u);
}

TEST_F(CompareCommand, VersionAndHelp) {
    const Outcome version = tavrello({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match at the very start only, so this checks a prefix.
    EXPECT_EQ(version.out.rfind("tavrello ", 0), 0u) << version.out;
    const Outcome help = tavrello({"compare", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit codes: 0 no differences, 1 differences found, 2"), std::string::npos) << help.out;
    const Outcome usage = tavrello({"--help"});
    EXPECT_NE(usage.out.find("compare"), std::string::npos);
    EXPECT_NE(usage.out.find("view"), std::string::npos);
}

} // namespace

namespace {

// Progress lines appear only on a terminal: `script` gives the child one.
TEST(CompareProgress, ATerminalIsToldEachStage) {
    // The test can't run without this tool: a child started by QProcess writes to pipes, not to a
    // terminal.
    if (QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "util-linux script is not installed";
    TempDir out, temp;
    // The command runs in a shell, so each path stands in single quotes, and a path holding such a
    // quote would break it. TEMP is set inside the command because this test doesn't use the
    // process fixture and its environment.
    const std::string command = std::string("TEMP='") + temp.path().string() + "' '" + TAVRELLO_EXE + "' compare '" +
                                sample("bracket_A.svg") + "' '" + sample("bracket_B.svg") +
                                "' --resolution 1 --results '" + out.file("job") + "'";
    QProcess p;
    // -e makes script return the command's own exit code, which the check for 1 below depends on.
    // -q drops script's own messages, and /dev/null takes the recording.
    p.start("script", {"-qec", QString::fromStdString(command), "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    // On a terminal the child's standard output and standard error arrive as one stream, so
    // reading script's standard output gets both.
    const std::string seen = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 1) << seen;
    // Each search starts where the last stage was found, so a stage that comes too early counts as
    // missing. After a miss the position stays, and the remaining stages are still checked. The
    // colon in the last text tells the summary from the "1000 x 750" of the first stage.
    size_t at = 0;
    for (const char* stage :
         {"rendering drawing 1 (bracket_A.svg) at 1000 x 750", "rendering drawing 2 (bracket_B.svg)", "comparing",
          "writing the result files", "1000 x 750: "}) {
        const size_t found = seen.find(stage, at);
        EXPECT_NE(found, std::string::npos) << "'" << stage << "' missing or out of order in:\n" << seen;
        if (found != std::string::npos)
            at = found;
    }
}

} // namespace

namespace {

// Read in binary mode so that no byte is translated. A file that can't be opened gives an empty
// string, not an error, so callers check the size before they compare two results.
std::string bytesOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A run of one sheet pair writes what the viewer's own compare command writes, byte for
// byte, whichever format the drawings are.
TEST_F(CompareCommand, OneSetIsTheViewersResultSetByteForByte) {
    for (const char* format : {"pdf", "svg", "dxf"}) {
        const QString a = QString::fromStdString(sample((std::string("bracket_A.") + format).c_str()));
        const QString b = QString::fromStdString(sample((std::string("bracket_B.") + format).c_str()));
        ASSERT_EQ(tavrello({"compare", a, b, "--results", base("sheets"), "--resolution", "1"}).exitCode, 1) << format;
        // The same drawings and resolution with --show added; the exit code still reports the
        // differences.
        ASSERT_EQ(tavrello({"compare", a, b, "--results", base("viewer"), "--resolution", "1", "--show"}).exitCode, 1)
            << format;
        for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"}) {
            const std::string mine = bytesOf(out.file("sheets") + suffix);
            // More than the 54 header bytes, so two missing or empty files can't pass as equal.
            EXPECT_GT(mine.size(), 54u) << format << suffix;
            EXPECT_TRUE(mine == bytesOf(out.file("viewer") + suffix)) << format << suffix;
        }
    }
}

} // namespace

namespace {

// --dpi renders a sheet at its own size: A4 landscape at 100 dpi is 1169 x 827 pixels,
// and drawing 2's sheet of another size is rendered at drawing 1's.
TEST_F(CompareCommand, DpiRendersEachPairAtDrawingOnesOwnSize) {
    const QString a4 = QString::fromStdString(sample("bracket_A.svg"));
    const QString b4 = QString::fromStdString(sample("bracket_B.pdf"));
    const QString panel = QString::fromStdString(
        sourceTree() + "/tests/data/real/dxf-eurorack-panel-holes/A_E951_Panel_Rev_2_9899c43.dxf");
    // width and height are compared only where the exit code is 1; failing cases leave them at 0.
    struct Case {
        const char* what;
        QString drawing1, drawing2;
        const char* dpi;
        int exitCode;
        int width, height;
    };
    // Pixels are millimetres / 25.4 x dpi, rounded to the nearest: 297 mm at 100 dpi is 1169.3, so
    // 1169, and 210 mm is 826.8, so 827. The panel at 200 dpi gives 398.4 and 1011.8, so 398 x
    // 1012. At 2400 dpi an A4 sheet would be about 28063 x 19843, which is refused.
    const Case cases[] = {
        {"A4 at 100 dpi", a4, b4, "100", 1, 1169, 827},
        {"a panel of 50.6 x 128.5 mm at 200 dpi, the A4 sheet fitted into it", panel, a4, "200", 1, 398, 1012},
        {"too large", a4, a4, "2400", 2, 0, 0},
        {"not a number", a4, a4, "fine", 2, 0, 0},
    };
    for (const Case& c : cases) {
        // No --results here: --json alone is enough of an output for the command to accept.
        const Outcome r = tavrello({"compare", c.drawing1, c.drawing2, "--dpi", c.dpi, "--json"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err;
        if (c.exitCode != 1)
            continue;
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        EXPECT_EQ(o["width"].toInt(), c.width) << c.what;
        EXPECT_EQ(o["height"].toInt(), c.height) << c.what;
    }
    // --dpi and --resolution both set the picture size, so giving the two together is an argument
    // error.
    const Outcome both = tavrello({"compare", a4, a4, "--dpi", "100", "--resolution", "2", "--json"});
    EXPECT_EQ(both.exitCode, 2);
}

} // namespace

namespace {

// Folders and names that are not UTF-8 given as drawings: the design's message (or ours
// for folders) and the path.
TEST_F(CompareCommand, WhatIsNoDrawingFileIsNamedForWhatItIs) {
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const QString folder = QString::fromStdString(out.path().string());
    struct Case {
        const char* what;
        QStringList args;
        const char* says;
    };
    // Each text is one the message must contain, so that a user learns whether a folder was given
    // or which of the two drawings is at fault.
    const Case cases[] = {
        {"two folders", {folder, folder}, "folder"},
        {"a folder as drawing 2", {a, folder}, "Drawing 2"},
        {"a missing drawing 1", {base("none.svg"), a}, "Drawing 1"},
    };
    for (const Case& c : cases) {
        QStringList args{"compare"};
        args << c.args << "--results" << base("x") << "--resolution"
             << "1";
        const Outcome r = tavrello(args);
        EXPECT_EQ(r.exitCode, 2) << c.what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << "\n" << r.err;
    }
    // A name that is not UTF-8 is still the file it names.
    const std::string odd = out.file("zeichnung-\xe4.svg");
    fs::copy_file(sample("bracket_A.svg"), odd);
    // QProcess would re-encode the name as text; a shell hands the bytes on as they are.
    QProcess p;
    // This process is set up by hand, so it has to be given the fixture's environment explicitly.
    p.setProcessEnvironment(environment());
    // After -c and the script, sh takes the arguments as $0, $1 and $2: the program, the folder
    // and drawing 2. exec replaces the shell, so the exit code is the program's own.
    p.start("sh", {"-c",
                   "exec \"$0\" compare \"$1/zeichnung-$(printf '\\344').svg\" \"$2\" --results \"$1/odd\" "
                   "--resolution 1",
                   TAVRELLO_EXE, QString::fromStdString(out.path().string()), a});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The oddly named file is a copy of drawing 2, so 0 shows that it was opened, read and found
    // identical.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace
