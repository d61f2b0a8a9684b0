// `tavrello render` and `tavrello sheets` as processes: exit codes, messages, output.

#include "DrawingFixtures.h"
#include "engine/clsBitmap.h"
#include "platform/system/InstallLayout.h"

#include "support/Fifo.h"
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace {

// What one process run left behind. code is the exit status, or -1 when popen failed or the shell
// did not exit normally, so such a run cannot pass for the 0 or 2 the tests look for.
struct Result {
    int code;
    std::string out; // standard output and error together
};

// Runs the program through the shell that popen starts. Only the program path is quoted here;
// arguments reach the shell as they stand, so callers wrap each path in quoted(). The 2>&1 puts
// error messages into the same pipe, which lets one search of out cover both streams.
Result run(const std::string& arguments, const std::string& program = TAVRELLO_EXE) {
    const std::string command = "'" + program + "' " + arguments + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    Result r{-1, {}};
    if (!p)
        return r;
    std::array<char, 4096> buffer{};
    size_t n;
    // Reads until end of file before pclose, so a program with much output cannot stall on a full
    // pipe while this side waits for it to end.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0)
        r.out.append(buffer.data(), n);
    // pclose returns a wait status, not an exit code, and WEXITSTATUS has a meaning only when
    // WIFEXITED holds.
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Single quotes keep the shell from touching spaces, backslashes and bytes such as \xFF. s must
// hold no single quote itself, as that would end the quoting.
std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

TEST(RenderCommand, WritesTheSheetAtTheAskedSizeAndFailsWithAReason) {
    testsupport::TempDir dir;
    const std::string pdf = dir.file("two.pdf");
    fixtures::writePdf(pdf, {{200, 100, "", {}}, {100, 200, "", {}}});
    const std::string out = dir.file("out.bmp");
    const std::string bmp = dir.file("picture.bmp");
    testsupport::writeFile(bmp, testsupport::makeBmp(4, 3, [](int32_t, int32_t) { return testsupport::kBlack; }));

    // Sheet2 is 100 x 200 pt; in 40 x 30 the scale is min(40/100, 30/200) = 0.15, giving 15 x 30
    // pixels from about column 12.5 to 27.5. Pixel 20 lies on the sheet and pixel 1 in the margin,
    // whereas Sheet1 would span the full width.
    Result r = run("render " + quoted(pdf) + " --size 40x30 --sheet Sheet2 -o " + quoted(out));
    ASSERT_EQ(r.code, 0) << r.out;
    engine::clsBitmap b;
    ASSERT_TRUE(b.SetBitmap2(out));
    EXPECT_EQ(b.Width(), 40);
    EXPECT_EQ(b.Height(), 30);
    // Sheet 2 is 1:2: the middle column is black, the corners white.
    EXPECT_EQ(b.Array3DVal(1, 20, 15), 0);
    EXPECT_EQ(b.Array3DVal(1, 1, 15), 255);

    // Writes over the picture of the first run. This 1000 x 750 file is the one that the failing
    // runs below must leave in place.
    r = run("render " + quoted(pdf) + " --resolution 1 -o " + quoted(out));
    ASSERT_EQ(r.code, 0) << r.out;
    engine::clsBitmap c;
    ASSERT_TRUE(c.SetBitmap2(out));
    EXPECT_EQ(c.Width(), 1000);
    EXPECT_EQ(c.Height(), 750);

    // message is a fragment that the output must contain, so the wording around it may change.
    // Where bmp is both input and output, the command must refuse to replace its own source.
    const struct {
        std::string arguments;
        const char* message;
    } failures[] = {
        {"render " + quoted(dir.file("none.pdf")) + " --size 40x30 -o " + quoted(out), "not found"},
        {"render " + quoted(pdf) + " --size 40x30 --sheet Nope -o " + quoted(out), "no sheet named 'Nope'"},
        {"render " + quoted(pdf) + " --size 0x30 -o " + quoted(out), "--size"},
        {"render " + quoted(pdf) + " --size 40x30x2 -o " + quoted(out), "--size"},
        {"render " + quoted(pdf) + " --resolution 9 -o " + quoted(out), "--resolution"},
        {"render " + quoted(pdf) + " --size 40x30 --resolution 2 -o " + quoted(out), "exactly one"},
        {"render " + quoted(pdf) + " --size 40x30", "-o"},
        {"render " + quoted(pdf) + " --size 40x30 -o " + quoted(dir.file("no/folder/x.bmp")), "does not exist"},
        {"render " + quoted(bmp) + " --size 40x30 -o " + quoted(bmp), "overwritten"},
        {"render " + quoted(pdf) + " --size 40x30 -o " + quoted(dir.file("out.jpg")), "suffix names neither"},
        {"render " + quoted(pdf) + " --size 40x30 -o " + quoted(dir.file("out")), "suffix names neither"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.arguments);
        r = run(f.arguments);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find(f.message), std::string::npos) << r.out;
    }
    // Six of the failing runs name out as their target, and it still has to load after them.
    EXPECT_TRUE(c.SetBitmap2(out)) << "failed runs left the earlier picture alone";
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.jpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

// The suffix of -o picks the format, in any case; a PNG holds the very pixels of the
// BMP, and the scratch BMP behind it is gone afterwards.
TEST(RenderCommand, APngSuffixWritesThePicturePixelForPixel) {
    testsupport::TempDir dir;
    const std::string pdf = dir.file("part.pdf");
    fixtures::writePdf(pdf, {{200, 100, "", {}}});
    const std::string bmp = dir.file("out.bmp"), png = dir.file("out.PNG");
    // BMP pads each row to a multiple of four bytes. At three bytes a pixel, 61 pixels take 183
    // and are padded to 184, so code that forgot the padding would shift the rows.
    ASSERT_EQ(run("render " + quoted(pdf) + " --size 61x37 -o " + quoted(bmp)).code, 0);
    const Result r = run("render " + quoted(pdf) + " --size 61x37 -o " + quoted(png));
    ASSERT_EQ(r.code, 0) << r.out;

    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString(png), "PNG"));
    EXPECT_EQ(picture.size(), QSize(61, 37));
    engine::clsBitmap expected;
    ASSERT_TRUE(expected.SetBitmap2(bmp));
    int wrong = 0;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x) {
            const QRgb p = picture.pixel(x, y);
            // Array3DVal counts channels (blue, green, red) and pixels from 1, scan
            // lines from the bottom.
            const int16_t px = int16_t(x + 1), line = int16_t(37 - y);
            if (qBlue(p) != expected.Array3DVal(1, px, line) || qGreen(p) != expected.Array3DVal(2, px, line) ||
                qRed(p) != expected.Array3DVal(3, px, line)) {
                EXPECT_LT(++wrong, 3) << "pixel (" << x << "," << y << ") differs from the BMP";
            }
        }
    // A scratch file left in the output folder would show up as a fourth entry.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3) << "only the drawing, the BMP and the PNG";
}

TEST(SheetsCommand, ListsNamesAndSizesAsTextAndJson) {
    testsupport::TempDir dir;
    const std::string pdf = dir.file("two.pdf");
    fixtures::writePdf(pdf, {{200, 100, "", {}}, {100, 50.5, "", {}}});
    Result r = run("sheets " + quoted(pdf));
    ASSERT_EQ(r.code, 0) << r.out;
    // The whole output is compared, so the tabs, the line ends and the single (current) mark are
    // fixed too.
    EXPECT_EQ(r.out, "Sheet1\t200 x 100 pt\t(current)\nSheet2\t100 x 50.5 pt\n");

    r = run("sheets --json " + quoted(pdf));
    ASSERT_EQ(r.code, 0) << r.out;
    // Compared as text and not parsed, so the order of the keys counts: they stand alphabetically
    // within each object.
    EXPECT_EQ(r.out, "{\"schema\":1,\"sheets\":[{\"current\":true,\"empty\":false,\"height\":100,\"name\":\"Sheet1\","
                     "\"name_made_up\":true,"
                     "\"units\":\"pt\",\"width\":200},"
                     "{\"current\":false,\"empty\":false,\"height\":50.5,\"name\":\"Sheet2\",\"name_made_up\":true,"
                     "\"units\":\"pt\",\"width\":100}]}\n");

    const std::string svg = dir.file("mm.svg");
    // The size keeps the unit the SVG gives: 297mm is listed as 297 mm and not converted to
    // points.
    fixtures::writeText(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='297mm' height='210mm'/>");
    r = run("sheets " + quoted(svg));
    EXPECT_EQ(r.out, "Sheet1\t297 x 210 mm\t(current)\n");

    r = run("sheets " + quoted(dir.file("none.svg")));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("not found"), std::string::npos) << r.out;
}

TEST(Commands, WhatIsNoRegularFileIsNamedInOneWordingAndAtOnce) {
    testsupport::TempDir dir;
    // Opening a FIFO for reading normally blocks until someone opens it for writing. The commands
    // must therefore look at the file type before they open the path, or they would wait.
    const testsupport::Fifo fifo(dir.file("pipe.bmp"));
    // The folder carries a .bmp suffix, so the name alone does not give it away.
    const std::string folder = dir.file("folder.bmp");
    std::filesystem::create_directory(folder);
    const std::string out = quoted(dir.file("out.bmp"));
    const struct {
        std::string arguments;
        std::string says;
    } cases[] = {
        {"render " + quoted(fifo.path()) + " --resolution 1 -o " + out, "pipe.bmp is not a regular file (a FIFO)"},
        {"sheets " + quoted(fifo.path()), "pipe.bmp is not a regular file (a FIFO)"},
        {"view " + quoted(fifo.path()), "pipe.bmp is not a regular file (a FIFO)"},
        {"diff-bitmaps " + quoted(fifo.path()) + " " + quoted(fifo.path()),
         "error 53: Cannot load bitmap '" + fifo.path() + "': not a regular file (a FIFO)"},
        {"render " + quoted(folder) + " --resolution 1 -o " + out, "folder.bmp is a folder, not a file"},
        {"sheets " + quoted(folder), "folder.bmp is a folder, not a file"},
        {"view " + quoted(folder), "folder.bmp is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = run(c.arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // Checked once after all cases, because exit code and wording could be right even if a command
    // had opened the pipe first.
    EXPECT_FALSE(fifo.readerWaited()) << "a command opened the FIFO and waited for a writer";
}

TEST(Commands, FileNamesThatAreNoUtf8NameTheirFilesAndAreShownEscaped) {
    testsupport::TempDir dir;
    // Names are bytes: \xFF makes these no UTF-8.
    const std::string bmp = testsupport::writeAsciiBmp(dir, "pl\xFFn.bmp", {"....", ".#..", "...."});
    const std::string set = dir.file("s\xFF");
    for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
        std::filesystem::copy_file(bmp, set + suffix);

    Result r = run("sheets " + quoted(bmp));
    EXPECT_EQ(r.code, 0) << r.out;
    r = run("render " + quoted(bmp) + " --size 40x30 -o " + quoted(dir.file("o\xFE.bmp")));
    EXPECT_EQ(r.code, 0) << r.out;
    engine::clsBitmap rendered;
    EXPECT_TRUE(rendered.SetBitmap2(dir.file("o\xFE.bmp"))) << "written under the name given";
    r = run("diff-bitmaps " + quoted(bmp) + " " + quoted(bmp));
    EXPECT_EQ(r.code, 0) << r.out;
    // run() returns only once the program has closed its output, so this relies on --screenshot
    // making view finish by itself instead of waiting for a user.
    r = run("view " + quoted(set + ".Compare.BMP") + " --screenshot " + quoted(dir.file("shot.png")));
    EXPECT_EQ(r.code, 0) << r.out;

    // A hex escape in C++ takes in every hex digit that follows, so the character after \xFF must
    // not be 0-9 or a-f; here the i ends it.
    const std::string missing = dir.file("m\xFFissing.bmp");
    for (const std::string& arguments :
         {"sheets " + quoted(missing), "render " + quoted(missing) + " --size 40x30 -o " + quoted(dir.file("x.bmp")),
          "view " + quoted(missing), "diff-bitmaps " + quoted(missing) + " " + quoted(missing)}) {
        SCOPED_TRACE(arguments);
        r = run(arguments);
        EXPECT_EQ(r.code, 2);
        // The doubled backslash looks for the four plain characters \xFF in the output, not for
        // the byte itself.
        EXPECT_NE(r.out.find("m\\xFFissing.bmp"), std::string::npos)
            << "escaped, not a replacement character: " << r.out;
    }
}

// The command finds the programs beside it and they find the format modules by the
// configured path from their folder (../lib/tavrello), wherever the installation lies;
// a missing module costs only its format, with a reason.
TEST(InstalledLayout, ProgramsAndModulesAreFoundBesideTheCommandAndAMissingModuleIsAnError) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const fs::path built = fs::path(TAVRELLO_EXE).parent_path();
    const fs::path bin = fs::path(dir.path()) / "opt" / "bin";
    fs::create_directories(bin);
    // Only the programs are copied at first. With no modules beside them the PDF run below has to
    // fail, which also shows that they do not fall back on the build folder.
    for (const char* name : {"tavrello", "tavrello-draw", "tavrello-app"})
        fs::copy_file(built / name, bin / name);
    const std::string tavrello = (bin / "tavrello").string();
    const std::string pdf = dir.file("part.pdf"), dxf = dir.file("part.dxf"), out = dir.file("out.bmp");
    fixtures::writePdf(pdf, {{200, 100, "", {}}});
    fixtures::writeText(dxf, "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n20\n21\n10\n"
                             "0\nENDSEC\n0\nEOF\n");

    // DXF is read by the program itself; PDF needs its module.
    Result r = run("render " + quoted(dxf) + " --size 40x30 -o " + quoted(out), tavrello);
    EXPECT_EQ(r.code, 0) << r.out;
    r = run("render " + quoted(pdf) + " --size 40x30 -o " + quoted(out), tavrello);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("PDF drawings need a module that can't be loaded"), std::string::npos) << r.out;

    // A recursive copy creates the target folder but not its parents, so the path is made first.
    fs::create_directories(bin / sys::kModulesFromPrograms);
    fs::copy(built / sys::kModulesFromPrograms, bin / sys::kModulesFromPrograms, fs::copy_options::recursive);
    r = run("render " + quoted(pdf) + " --size 40x30 -o " + quoted(out), tavrello);
    EXPECT_EQ(r.code, 0) << r.out;
    r = run("sheets " + quoted(pdf), (bin / "tavrello-draw").string());
    EXPECT_EQ(r.code, 0) << "the programs also run when called by their own names: " << r.out;
    // compare is refused when tavrello-draw is called directly, and the message points to the
    // command that runs it.
    r = run("compare --help", (bin / "tavrello-draw").string());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("is run by the tavrello command"), std::string::npos) << r.out;
}

} // namespace
