// How the built-in host runs FreeCAD and draws what it answers, with stand-ins for
// FreeCAD's command-line program (shell scripts put first on PATH), so that these
// tests need no FreeCAD.

#include "drawhost/drawing/Raster.h"
#include "drawhost/freecad/FreecadRun.h"
#include "drawhost/interface/DrawingErrors.h"
#include "drawhost/interface/DrawingFormats.h"
#include "platform/system/Process.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using testsupport::TempDir;

namespace {

// Returns the whole content with its line ends, or an empty string when the file cannot be opened.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file is closed again on return. That matters for the scripts, since Linux refuses to execute
// a file that is still open for writing.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// True for folders as well as files, and the tests use it mostly for run folders.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Sets an environment variable for the test's time and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may not stay
        // valid after the variable changes.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again, not left behind as an empty one. Nested
    // uses of the same name unwind in reverse order, each restoring what it found.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty optional means the variable was unset, which differs from set to an empty string.
    std::optional<std::string> old_;
};

// A folder with a stand-in `freecadcmd` first on PATH, and TMPDIR inside the test's
// folder so that the run folders can be looked at.
class FakeFreecad : public ::testing::Test {
protected:
    // PATH and TMPDIR name these folders already, since the members are built before SetUp runs.
    // The folders need to exist only once a program is looked up or a run begins.
    void SetUp() override {
        ::mkdir(dir_.file("bin").c_str(), 0700);
        ::mkdir(dir_.file("tmp").c_str(), 0700);
    }
    // The stand-in's shell script body.
    std::string install(const std::string& body) {
        const std::string program = dir_.file("bin/freecadcmd");
        writeText(program, "#!/bin/sh\n" + body + "\n");
        ::chmod(program.c_str(), 0700);
        // Tests that call FreecadRun directly pass this path on; those that go through openDrawing
        // drop it and rely on PATH.
        return program;
    }
    // Each name is followed by a space, so an empty result means that no run folder is left.
    std::string runFolders() const {
        std::string names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.file("tmp")))
            names += e.path().filename().string() + " ";
        return names;
    }

    // Must stay the first member: the two below build their values from it, and it is destroyed
    // after them, once the environment is restored.
    TempDir dir_;
    // The system folders stay on the path because the scripts call tools such as cat, cp, env and
    // sleep.
    ScopedEnv path_{"PATH", dir_.file("bin") + ":/usr/bin:/bin"};
    ScopedEnv tmp_{"TMPDIR", dir_.file("tmp")};
};

// Returns 0 when nothing is thrown and then leaves the message alone. An exception of another type
// is not caught here and fails the test.
int32_t errorCodeOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const drawhost::DrawingError& e) {
        if (message)
            *message = e.what();
        return e.code();
    }
    return 0;
}

} // namespace

TEST_F(FakeFreecad, FreecadGetsOnlyItsScriptItsJobAndAPrivateSetUp) {
    const std::string seen = dir_.file("seen");
    // The script records its folder on the first line, its arguments on the second and its
    // environment after them. It copies the job and the script out as well, because the run's
    // folder is gone by the time the test looks.
    const std::string program = install(
        "pwd > " + seen + "; echo \"$@\" >> " + seen + "; env >> " + seen + "; cat \"$TAVRELLO_FREECAD_JOB\" > " +
        dir_.file("job") + "; cp tavrello_job.py " + dir_.file("script") + "; echo '{\"answer\": 42}' > result.json");
    ScopedEnv secret("TAVRELLO_TEST_SECRET", "from the user");
    // This one is not merely withheld: the check below wants it replaced by a folder inside the
    // run's own.
    ScopedEnv userHome("FREECAD_USER_HOME", "/home/someone/.FreeCAD");
    std::string folder, answer;
    {
        // The run ends with this scope, so that the last check of the test sees what its
        // destructor leaves.
        drawhost::FreecadRun run;
        folder = run.folder();
        answer = run.run(program, "print('our script')\n", "{\"document\": \"/x/y.FCStd\"}", "y.FCStd",
                         std::chrono::seconds(20));
    }
    // The answer is result.json unchanged, down to the line end that echo adds.
    EXPECT_EQ(answer, "{\"answer\": 42}\n");
    std::istringstream lines(readText(seen));
    std::string cwd, args;
    std::getline(lines, cwd);
    std::getline(lines, args);
    EXPECT_EQ(cwd, folder);
    EXPECT_EQ(args, "tavrello_job.py") << "nothing but our script may reach FreeCAD's command line";
    const std::string env = readText(seen);
    EXPECT_EQ(env.find("TAVRELLO_TEST_SECRET"), std::string::npos) << env;
    // The line breaks around the text pin a whole line. Without the leading one, the search for
    // HOME= below would also be met by the tail of FREECAD_USER_HOME=.
    EXPECT_NE(env.find("\nFREECAD_USER_HOME=" + folder + "/home\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nHOME=" + folder + "/home\n"), std::string::npos) << env;
    EXPECT_EQ(readText(dir_.file("job")), "{\"document\": \"/x/y.FCStd\"}");
    EXPECT_EQ(readText(dir_.file("script")), "print('our script')\n");
    EXPECT_FALSE(exists(folder)) << "the run's folder outlived it";
}

TEST_F(FakeFreecad, ARunOutOfTimeIsKilledWithEverythingItStarted) {
    const std::string pids = dir_.file("pids");
    // Writes the shell's own process id and then that of the sleep in the background; wait keeps
    // the shell running until it is killed.
    const std::string program = install("echo $$ > " + pids + "; sleep 30 & echo $! >> " + pids + "; wait");
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    const int32_t code = errorCodeOf(
        [&] { drawhost::FreecadRun().run(program, "", "{}", "slow.FCStd", std::chrono::milliseconds(1500)); },
        &message);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, drawhost::errc::RenderFailed);
    EXPECT_EQ(message, "FreeCAD did not finish with slow.FCStd within 1500 ms and was stopped");
    // Five seconds lies well between the limit of 1.5 seconds and the 30 seconds of the sleep, so
    // passing shows that the run did not wait for the sleep to end.
    EXPECT_LT(took, std::chrono::seconds(5));
    std::istringstream in(readText(pids));
    int32_t shell = 0, sleeper = 0;
    in >> shell >> sleeper;
    // Stops the test if the script never got as far as writing both ids, since the checks below
    // would then ask about process 0.
    ASSERT_GT(sleeper, 0);
    // SIGKILL is delivered, and the orphan reaped, a moment after kill() returns.
    const auto gone = [](int32_t pid) {
        // Waits at most 200 times 10 ms, about two seconds, before the process counts as still
        // alive.
        for (int i = 0; i < 200 && sys::ProcessIsAlive(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !sys::ProcessIsAlive(pid);
    };
    EXPECT_TRUE(gone(shell));
    EXPECT_TRUE(gone(sleeper)) << "a process FreeCAD started outlived the time limit";
    // The FreecadRun was a temporary inside the lambda, so the exception that left run() has also
    // destroyed it, and its folder with it.
    EXPECT_EQ(runFolders(), "");
}

TEST_F(FakeFreecad, AnEndWithoutAnAnswerSaysHowItEndedAndWhatFreecadLastSaid) {
    // The shell prints three lines and then sends the signal to itself, so no result.json is
    // written. The middle line holds only progress figures and is absent from the message expected
    // below, which joins the other two with a slash.
    const std::string program =
        install("echo 'FreeCAD 0.20.2'; echo '(12 %)\t(25 %)'; echo 'Exception: the kernel gave up'; kill -SEGV $$");
    std::string message;
    EXPECT_EQ(errorCodeOf([&] { drawhost::FreecadRun().run(program, "", "{}", "a.FCStd", std::chrono::seconds(20)); },
                          &message),
              drawhost::errc::RenderFailed);
    EXPECT_NE(message.find("was ended by signal 11"), std::string::npos) << message;
    EXPECT_NE(message.find("without an answer for a.FCStd: FreeCAD 0.20.2 / Exception: the kernel gave up"),
              std::string::npos)
        << message;
}

TEST_F(FakeFreecad, FoldersOfRunsWhoseProcessIsGoneAreRemoved) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The process id in the folder's name tells whose run it was. This child has ended and been
    // reaped, so nothing owns the folder.
    const std::string gone = dir_.file("tmp/tavrello-freecad-" + std::to_string(child) + "-abcdef");
    // The parent of the test is a process that is running but is not the test itself, so the
    // folder must be spared for being alive and not for being our own.
    const std::string live = dir_.file("tmp/tavrello-freecad-" + std::to_string(::getppid()) + "-abcdef");
    ::mkdir(gone.c_str(), 0700);
    // With a file inside, the folder cannot be removed by a plain rmdir.
    writeText(gone + "/page1.dxf", "left behind");
    ::mkdir(live.c_str(), 0700);
    // Nothing is run: constructing the object is enough to clear the leftovers.
    drawhost::FreecadRun run;
    EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(exists(live)) << "the folder of a run that still goes on was taken away";
}

TEST(FreecadTimeLimit, ComesFromTheEnvironmentWhenItIsASensibleNumberOfSeconds) {
    const struct {
        const char* value;
        // Values outside the range fall back to 120 and are not clamped: 3600 is taken as it is,
        // while 3601 gives 120. "5s" falls back too, because the whole text has to be a number.
        long seconds;
    } cases[] = {{"5", 5}, {"3600", 3600}, {"0", 120}, {"3601", 120}, {"abc", 120}, {"5s", 120}, {"", 120}};
    for (const auto& c : cases) {
        ScopedEnv limit("TAVRELLO_FREECAD_TIMEOUT", c.value);
        EXPECT_EQ(drawhost::freecadTimeLimit(), std::chrono::seconds(c.seconds)) << "'" << c.value << "'";
    }
}

namespace {

// A stand-in that answers with a page of 200 x 100 mm: the template draws a vertical
// line at x = 50 mm, the views (DXF, y up from the paper's bottom) one at x = 150 mm and
// a horizontal one at y = 25 mm from x = 120 to 140 mm.
class FakePages : public FakeFreecad {
protected:
    std::string answerWith(const std::string& result) {
        // In DXF, codes 10 and 20 give a line's start and 11 and 21 its end, so the first line
        // runs from (150, 0) to (150, 100).
        writeText(dir_.file("page1.dxf"), "  0\nSECTION\n  2\nENTITIES\n"
                                          "  0\nLINE\n  8\n0\n 10\n150\n 20\n0\n 11\n150\n 21\n100\n"
                                          "  0\nLINE\n  8\n0\n 10\n120\n 20\n25\n 11\n140\n 21\n25\n"
                                          "  0\nENDSEC\n  0\nEOF\n");
        writeText(dir_.file("template.svg"),
                  "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='100mm' viewBox='0 0 200 100'>"
                  "<path d='M50 0 V100' stroke='black' stroke-width='0.5'/></svg>");
        writeText(dir_.file("result.json"), result);
        // The script's working folder is the run's folder, so copying to "." puts the files where
        // the answer is looked for. It ignores the job it is given.
        install("cp " + dir_.file("page1.dxf") + " " + dir_.file("template.svg") + " " + dir_.file("result.json") +
                " .");
        const std::string document = dir_.file("part.FCStd");
        writeText(document, "PK");
        return document;
    }
};

// The file names are relative to the run's folder and must match those that answerWith copies
// there.
const char* const kOnePage = R"({"freecad": "0.20.2", "current": 0, "warnings": [], "pages": [
    {"name": "Sheet A", "object": "Page", "width": 200, "height": 100, "template": "template.svg",
     "dxf": "page1.dxf", "views": 2}]})";

// The columns of row `y` (from the top) that are dark.
std::vector<int32_t> darkColumns(const drawhost::Raster& raster, int32_t y) {
    std::vector<int32_t> found;
    for (int32_t x = 0; x < raster.width(); ++x)
        if ((raster.row(y)[x] & 0xFFFFFF) == 0)
            found.push_back(x);
    return found;
}

// The rows of column `x` that are dark.
std::vector<int32_t> darkRows(const drawhost::Raster& raster, int32_t x) {
    std::vector<int32_t> found;
    for (int32_t y = 0; y < raster.height(); ++y)
        if ((raster.row(y)[x] & 0xFFFFFF) == 0)
            found.push_back(y);
    return found;
}

} // namespace

TEST_F(FakePages, ThePageIsTheTemplateWithTheViewsOnTopOnTheSamePaper) {
    const auto drawing = drawhost::openDrawing(answerWith(kOnePage));
    const auto sheets = drawing->sheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Sheet A");
    EXPECT_EQ(sheets[0].width, 200);
    EXPECT_EQ(sheets[0].height, 100);
    EXPECT_EQ(sheets[0].units, "mm");
    EXPECT_FALSE(sheets[0].nameMadeUp);
    // 600 x 200 pixels: 2 pixels a millimetre, the paper centred with 100 pixels of
    // white on either side.
    drawhost::Raster raster(600, 200);
    drawing->render(0, raster.view());
    // Row 10 is 5 mm below the paper's top, far from the horizontal line. With 100 pixels of
    // margin, the lines are expected at 100 + 2 * 50 = 200 and 100 + 2 * 150 = 400, give or take
    // one pixel.
    const std::vector<int32_t> columns = darkColumns(raster, 10);
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(columns.front(), 199) << "the template's line at 50 mm";
    EXPECT_LE(columns.front(), 201);
    EXPECT_GE(columns.back(), 399) << "the views' line at 150 mm";
    EXPECT_LE(columns.back(), 401);
    EXPECT_LE(columns.size(), 4u) << "nothing else is dark on row 10";
    // Column 360 is (360 - 100) / 2 = 130 mm, the middle of the line from 120 to 140 mm.
    const std::vector<int32_t> rows = darkRows(raster, 360);
    ASSERT_EQ(rows.size(), 1u) << "the views' horizontal line alone crosses column 360";
    // 200 - 2 * 25 = 150. If the views were not turned over to the picture's downward rows, the
    // line would appear at row 50.
    EXPECT_GE(rows[0], 149) << "25 mm above the paper's bottom edge";
    EXPECT_LE(rows[0], 151);
}

TEST_F(FakePages, AnswersThatAreNoPagesBecomeTheErrorsOfTheFormat) {
    // The answer's "kind" selects the error code, and its "freecad" version is added to the
    // message in brackets. The last two answers carry no kind: one is cut off, the other has a
    // path that climbs out of the run's folder.
    const struct {
        const char* what;
        const char* answer;
        int32_t code;
        const char* message;
    } cases[] = {
        {"damaged",
         R"({"freecad": "0.20.2", "error": "FreeCAD cannot open x: Invalid project file", "kind": "damaged"})",
         drawhost::errc::Corrupt, "FreeCAD cannot open x: Invalid project file (FreeCAD 0.20.2)"},
        {"no pages", R"({"freecad": "0.20.2", "error": "x has no TechDraw pages", "kind": "no-pages"})",
         drawhost::errc::NoSheets, "x has no TechDraw pages (FreeCAD 0.20.2)"},
        {"failed", R"({"freecad": "0.20.2", "error": "FreeCAD failed on x: boom", "kind": "failed"})",
         drawhost::errc::RenderFailed, "FreeCAD failed on x: boom (FreeCAD 0.20.2)"},
        {"not JSON", "{\"pages\": [", drawhost::errc::RenderFailed, "is not JSON"},
        {"a file elsewhere",
         R"({"pages": [{"name": "P", "width": 0, "height": 0, "template": null, "dxf": "../page1.dxf"}]})",
         drawhost::errc::RenderFailed, "names a file outside its folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round writes a new result.json and installs the script again, so no answer carries
        // over from the case before.
        const std::string document = answerWith(c.answer);
        std::string message;
        // The error has to come from opening the drawing, before any sheet is asked for or
        // rendered.
        EXPECT_EQ(errorCodeOf([&] { drawhost::openDrawing(document); }, &message), c.code);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(FakeFreecad, WithoutFreecadTheFormatIsUnsupportedAndTheMessageSaysHowToGetIt) {
    // Narrows the fixture's PATH to a folder in which nothing was installed. With the system
    // folders still on it, a FreeCAD on the machine could be found.
    ScopedEnv path("PATH", dir_.file("bin"));
    const std::string document = dir_.file("part.FCStd");
    writeText(document, "PK");
    std::string message;
    EXPECT_EQ(errorCodeOf([&] { drawhost::openDrawing(document); }, &message), drawhost::errc::UnsupportedFormat);
    EXPECT_NE(message.find(document + ": FreeCAD documents need FreeCAD"), std::string::npos) << message;
    EXPECT_NE(message.find("scripts/install-deps --freecad"), std::string::npos) << message;
}
