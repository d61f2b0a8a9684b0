// The built-in drawing host, reached as Tavrello reaches it: created by program id
// and called by member name through the host interface.

#include "DrawingFixtures.h"
#include "drawhost/BuiltInHost.h"
#include "drawhost/OpenFileThroughDialogs.h"
#include "drawhost/interface/DrawingErrors.h"
#include "engine/clsBitmap.h"
#include "host/HostObject.h"
#include "host/LateBoundHost.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/ui/DialogService.h"
#include "support/Fifo.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using fixtures::writeText;

// Gives each test a freshly started host, seen from two sides: `app` is the interface by which
// documents are opened and driven, and `object` is the concrete host behind it, used to inspect
// state the interface does not give. The class must be registered before startHost can create it
// by program id, and TearDown takes it out again so that no registration reaches the next test.
class BuiltInHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        drawhost::registerBuiltInHost();
        app = host::startHost();
        // The static_cast relies on startHost returning a LateBoundHost; the dynamic cast then
        // proves that the object behind it is the built-in host. If it is not, the ASSERT fails in
        // SetUp and the test body does not run.
        object = std::dynamic_pointer_cast<drawhost::BuiltInHost>(static_cast<host::LateBoundHost&>(*app).object());
        ASSERT_TRUE(object);
    }
    void TearDown() override { automation::ClassRegistry::instance().unregisterClass(host::kHostProgId); }

    // The codes start at -1, so a successful open that never sets the error code is noticed. For a
    // null document the code is compared with itself, which checks nothing; callers test the
    // returned document themselves.
    std::shared_ptr<host::HostDocument> open(const std::string& path) {
        int32_t errors = -1, warnings = -1;
        auto doc = app->OpenDoc6(path, 3, 3, "", errors, warnings);
        EXPECT_EQ(errors, doc ? 0 : errors);
        return doc;
    }
    // Renders the current sheet of `doc` and loads it.
    std::unique_ptr<engine::clsBitmap> picture(host::HostDocument& doc, int32_t w, int32_t h) {
        // Each call writes over the same pic.bmp, so a test that compares two pictures works with
        // the returned bitmaps, not with the file.
        const std::string path = dir.file("pic.bmp");
        EXPECT_TRUE(doc.SaveBMP(path, w, h));
        auto b = std::make_unique<engine::clsBitmap>();
        b->SetBitmap2(path);
        return b;
    }
    // x counts from 1 at the left and scanline from 1 at the bottom. A pixel must be pure white to
    // pass, so an edge blended with its surroundings counts as drawn.
    static bool isWhite(const engine::clsBitmap& b, int16_t x, int16_t scanline) {
        return b.Array3DVal(1, x, scanline) == 255 && b.Array3DVal(2, x, scanline) == 255 &&
               b.Array3DVal(3, x, scanline) == 255;
    }

    // Declared first and therefore destroyed last, after the host whose documents come from files
    // in it.
    testsupport::TempDir dir;
    std::shared_ptr<host::HostApplication> app;
    std::shared_ptr<drawhost::BuiltInHost> object;
};

TEST_F(BuiltInHostTest, AnswersAsAHostThatNeedsNoWatchdog) {
    // This compares text, not numbers: "13.0" already comes after "13" because it goes on longer.
    EXPECT_GT(app->RevisionNumber(), std::string("13"));
    EXPECT_EQ(app->GetUserPreference(5009, {}).toInt32(), 0);
    // The host lives in the caller's own process, so there is no second process to watch.
    EXPECT_EQ(app->GetProcessID(), int32_t(::getpid()));
    EXPECT_EQ(app->ActiveDoc(), nullptr);
    auto frame = app->Frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetHWnd(), 0);
    // Set through the interface and read from the object, which shows that a call by name reaches
    // the same frame.
    frame->EnableWindow(false);
    EXPECT_FALSE(object->Frame()->enabled());
    app->setVisible(true);
    EXPECT_TRUE(object->Visible());

    EXPECT_TRUE(app->AddMenuItem(2, 7, "Tavrello...@Compare", 0, "StartCompare", "UpdateStartCompare", ""));
    ASSERT_EQ(object->menuItems().size(), 1u);
    EXPECT_EQ(object->menuItems()[0].text, "Tavrello...@Compare");
    EXPECT_EQ(object->menuItems()[0].enableMethod, "UpdateStartCompare");
    // The refused removal comes first and must leave the item in place, or the matching removal
    // after it would find nothing.
    EXPECT_FALSE(app->RemoveMenuItem(1, "Tavrello...@Compare", "StartCompare")); // other type
    EXPECT_TRUE(app->RemoveMenuItem(2, "Tavrello...@Compare", "StartCompare"));
    EXPECT_TRUE(object->menuItems().empty());
}

TEST(LanguageForLocale, MapsTheUsersLocaleToALanguageFolderName) {
    // The encoding after the dot and the modifier after the @ play no part. Chinese is the one
    // language here for which the country decides the name; unknown, empty and "C" locales fall
    // back to English.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "german"},
        {"ja_JP.UTF-8", "japanese"},
        {"zh_TW.UTF-8", "chinese"},
        {"zh_CN.UTF-8", "chinese-simplified"},
        {"ko_KR", "korean"},
        {"en_US.UTF-8", "english"},
        {"C", "english"},
        {"POSIX", "english"},
        {"xx_YY", "english"},
        {"fr_FR@euro", "french"},
        {"", "english"},
    };
    for (const auto& [locale, name] : cases)
        EXPECT_EQ(drawhost::languageForLocale(locale), name) << locale;
}

// Bad input never opens a document: none, a non-zero error code, and a reason that
// names the file.
TEST_F(BuiltInHostTest, BadFilesAreRefusedWithACodeAndAReason) {
    const std::string corruptPdf = dir.file("corrupt.pdf");
    // The signature is right and the rest is not, so the file is taken for a PDF and has to fail
    // as a corrupt one, not as an unsupported format.
    writeText(corruptPdf, "%PDF-1.4\nthis is not a PDF at all\n");
    const std::string noPages = dir.file("nopages.pdf");
    // Well formed down to its cross-reference table, but with an empty page tree: there is no
    // sheet to show, so it must be refused although nothing in it is damaged.
    writeText(noPages,
              fixtures::handmadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
    const std::string encrypted = dir.file("encrypted.pdf");
    // The /O and /U entries have the 32 bytes the handler expects, written as 64 hex digits, but
    // are filler that fits no password. The refusal must therefore say encrypted and not corrupt.
    writeText(encrypted,
              fixtures::handmadePdf(
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                   "<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, 'a') + "> /U <" + std::string(64, 'b') +
                       "> /P -4 >>"},
                  "/Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"));
    const std::string corruptSvg = dir.file("corrupt.svg");
    writeText(corruptSvg, "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect");
    const std::string sizeless = dir.file("sizeless.svg");
    // With neither width and height nor a viewBox, the drawing does not tell how large its sheet
    // is.
    writeText(sizeless, "<svg xmlns='http://www.w3.org/2000/svg'><rect width='10' height='10'/></svg>");
    const std::string corruptPng = dir.file("corrupt.png");
    writeText(corruptPng, "\x89PNG\r\n\x1a\nnot really");
    const std::string empty = dir.file("empty.pdf");
    writeText(empty, "");
    const std::string unsupported = dir.file("drawing.xyz");
    writeText(unsupported, "hello");
    const std::string folder = dir.file("folder.pdf");
    // The folder has a .pdf name, so it is its kind and not its extension that must cause the
    // refusal.
    std::filesystem::create_directory(folder);
    // Opening a FIFO to read blocks until someone writes to it. The host has to find out what kind
    // of file it is without opening it, or this test would hang; the last check of the test asks
    // whether a reader waited.
    const testsupport::Fifo fifo(dir.file("pipe.svg"));

    // Where the code is 0, only the refusal itself and the file's name in the reason are fixed,
    // not which code is given.
    struct Case {
        std::string path;
        int32_t code;       // 0: any non-zero code
        const char* reason; // a part of the reason
    } cases[] = {
        {dir.file("missing.pdf"), drawhost::errc::FileNotFound, "not found"},
        {folder, drawhost::errc::Unreadable, "is a folder, not a file"},
        {fifo.path(), drawhost::errc::Unreadable, "is not a regular file (a FIFO)"},
        {corruptPdf, drawhost::errc::Corrupt, "PDF"},
        {noPages, 0, "nopages.pdf"},
        {encrypted, drawhost::errc::Encrypted, "encrypted"},
        {corruptSvg, drawhost::errc::Corrupt, "SVG"},
        {sizeless, 0, "sizeless.svg"},
        {corruptPng, drawhost::errc::Corrupt, "picture"},
        {empty, 0, "empty.pdf"},
        {unsupported, drawhost::errc::UnsupportedFormat, "unsupported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Starting from 0 makes a refusal that forgets to set its code fail below.
        int32_t errors = 0, warnings = 0;
        EXPECT_EQ(app->OpenDoc6(c.path, 3, 3, "", errors, warnings), nullptr);
        if (c.code)
            EXPECT_EQ(errors, c.code);
        else
            EXPECT_NE(errors, 0);
        // Read straight after the failed call, since it tells of the latest one and the next case
        // opens another file.
        const std::string why = app->LastErrorText();
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_NE(why.find(std::filesystem::path(c.path).filename().string()), std::string::npos) << why;
    }
    // A refused file must not stay behind in the host's list as a half-opened document.
    EXPECT_TRUE(object->documents().empty());
    EXPECT_FALSE(fifo.readerWaited());
}

TEST_F(BuiltInHostTest, DocumentsAreFoundByExactFileNameAndClosedByTitle) {
    const std::string path = dir.file("Part.svg");
    writeText(path, fixtures::blackSvg(20, 10));
    auto doc = open(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetTitle(), "Part.svg");
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetType(), 3);
    EXPECT_EQ(doc->GetBlockingState(), 0);
    EXPECT_EQ(doc->GetActiveSketch2(), nullptr);
    EXPECT_TRUE(app->LastErrorText().empty());

    int32_t errors = -1;
    EXPECT_TRUE(app->ActivateDoc2("Part.svg", 1, errors));
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(app->ActivateDoc2("part.svg", 1, errors)) << "names compare case-sensitively";
    EXPECT_FALSE(app->ActivateDoc2("", 1, errors));
    // The two failed activations before this must not have taken the active document away.
    EXPECT_TRUE(app->ActiveDoc());

    EXPECT_FALSE(app->CloseDoc("Other.svg"));
    EXPECT_TRUE(app->CloseDoc("Part.svg"));
    EXPECT_FALSE(app->ActivateDoc2("Part.svg", 1, errors));

    // Opened again because CloseDoc has just removed it; ExitApp needs an open document to show
    // that it closes what is left.
    ASSERT_TRUE(open(path));
    app->ExitApp();
    EXPECT_TRUE(object->documents().empty());
    EXPECT_TRUE(object->exited());
}

TEST_F(BuiltInHostTest, PdfPagesAreSheetsNamedByTheirLabelsAndTheFirstIsCurrent) {
    const std::string plain = dir.file("plain.pdf");
    // The pages are 2:1, 1:1 and 1:2, so the shape drawn in a picture tells which page is current.
    fixtures::writePdf(plain, {{200, 100, "", {}}, {100, 100, "", {}}, {50, 100, "", {}}});
    const std::string labelled = dir.file("labelled.pdf");
    fixtures::writePdf(labelled, {{200, 100, "Cover", {}}, {100, 100, "A-2", {}}, {100, 100, "A-2", {}}});

    auto doc = open(plain);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetCurrentSheet()->GetName(), "Sheet1");
    EXPECT_TRUE(doc->ActivateSheet("Sheet3"));
    EXPECT_EQ(doc->GetCurrentSheet()->GetName(), "Sheet3");
    // A name that does not exist is refused and leaves the current sheet as it was, here Sheet3.
    EXPECT_FALSE(doc->ActivateSheet("Sheet4"));
    EXPECT_EQ(doc->GetCurrentSheet()->GetName(), "Sheet3");
    EXPECT_TRUE(doc->SelectByID("Sheet3", "SHEET", 0, 0, 0));
    EXPECT_FALSE(doc->SelectByID("Sheet3", "FACE", 0, 0, 0));
    doc->ViewZoomToSelection();
    doc->GraphicsRedraw2();
    // Sheet 3 is 1:2, so in a square picture it fills the middle half of the width.
    auto pic = picture(*doc, 40, 40);
    // The 50 x 100 page is scaled by 0.4 to 20 x 40 and centred, so it covers columns 11 to 30 and
    // leaves 1 and 40 white.
    EXPECT_TRUE(isWhite(*pic, 1, 20));
    EXPECT_FALSE(isWhite(*pic, 20, 20));
    EXPECT_TRUE(isWhite(*pic, 40, 20));

    auto named = open(labelled);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->GetCurrentSheet()->GetName(), "Cover");
    EXPECT_TRUE(named->ActivateSheet("A-2"));
    EXPECT_TRUE(named->ActivateSheet("A-2 (2)")) << "a repeated label gets a number";
}

// A 2:1 sheet in a 4:3 picture is centred with white bands above and below, in
// every format.
TEST_F(BuiltInHostTest, AWideSheetIsCentredWithWhiteBands) {
    const std::string svg = dir.file("wide.svg");
    writeText(svg, fixtures::blackSvg(200, 100));
    const std::string pdf = dir.file("wide.pdf");
    fixtures::writePdf(pdf, {{200, 100, "", {}}});
    const std::string png = dir.file("wide.png");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    for (const auto& path : {svg, pdf, png}) {
        SCOPED_TRACE(path);
        auto doc = open(path);
        ASSERT_TRUE(doc);
        auto pic = picture(*doc, 400, 300); // the sheet becomes 400 x 200: rows 51 to 250 from the bottom
        // The 300 rows leave 50 white ones on either side of the sheet. Rows 51 and 250, the
        // sheet's outermost, are not tested, as scaling may blend them with the white; 50 and 251
        // must be untouched white and 52 and 249 drawn.
        for (int16_t x : {1, 200, 400}) {
            EXPECT_TRUE(isWhite(*pic, x, 1));
            EXPECT_TRUE(isWhite(*pic, x, 50));
            EXPECT_FALSE(isWhite(*pic, x, 52));
            EXPECT_FALSE(isWhite(*pic, x, 249));
            EXPECT_TRUE(isWhite(*pic, x, 251));
            EXPECT_TRUE(isWhite(*pic, x, 300));
        }
    }
}

TEST_F(BuiltInHostTest, TransparentPicturesLieOnWhite) {
    const std::string png = dir.file("clear.png");
    QImage image(10, 10, QImage::Format_ARGB32);
    // Qt::transparent is black with no opacity, so a host that ignored the alpha channel would
    // draw the whole picture black.
    image.fill(Qt::transparent);
    image.setPixel(5, 5, qRgba(0, 0, 0, 255));
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    auto doc = open(png);
    ASSERT_TRUE(doc);
    // The 10 x 10 picture is centred with one white column on each side. Column 1 is therefore
    // margin, while column 4 on scanline 8 is the picture's own transparent pixel (2, 2). The
    // opaque pixel (5, 5) falls on column 7, scanline 5, away from both.
    auto pic = picture(*doc, 12, 10);
    EXPECT_TRUE(isWhite(*pic, 1, 1));
    EXPECT_TRUE(isWhite(*pic, 4, 8));
}

// A PNG file of just a header that gives its size and no pixels: enough for a reader
// to know how large the picture would be.
std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    // Bit by bit, lowest bit first: 0 - (crc & 1) is all ones when that bit is set and zero
    // otherwise, so the polynomial is mixed in only then. Readers check this sum, so without a
    // right one the header would be refused before its size was looked at.
    const auto crc32 = [](const std::string& bytes) {
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            crc ^= b;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG numbers are stored high byte first. A chunk's length counts its data alone, hence 13 for
    // the header, while its checksum covers the four letters of its type as well.
    const auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // IHDR: the size, 1 bit per pixel, greyscale, deflate, no filter method, no interlace.
    const std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string{1, 0, 0, 0, 0};
    // An empty IDAT after it: readers take the header as complete once the data begins.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr)) + be32(0) + "IDAT" +
           be32(crc32("IDAT")) + be32(0) + "IEND" + be32(crc32("IEND"));
}

TEST_F(BuiltInHostTest, OrdinaryScansOpenAndPicturesBeyondTheHostsLimitAreRefusedWithTheirSize) {
    // 7000 x 5000 at one bit per pixel is a file of a few kilobytes, but 140 MB of
    // 32-bit pixels: more than Qt's reader allows unless told otherwise.
    const std::string scan = dir.file("scan.png");
    QImage image(7000, 5000, QImage::Format_Mono);
    // In a one-bit image the pixel values are indexes into the colour table: 1 is set to white and
    // 0 to black below, and the square is drawn with 0.
    image.fill(1);
    image.setColor(0, qRgb(0, 0, 0));
    image.setColor(1, qRgb(255, 255, 255));
    for (int y = 2500; y < 2520; ++y)
        for (int x = 3500; x < 3520; ++x)
            image.setPixel(x, y, 0);
    ASSERT_TRUE(image.save(QString::fromStdString(scan)));
    // Makes sure the scan really is small on disk, so that its size in memory is what is being
    // tried.
    ASSERT_LT(std::filesystem::file_size(scan), 100000u);
    auto doc = open(scan);
    ASSERT_TRUE(doc) << app->LastErrorText();
    // At a tenth of the size the square covers columns 350 and 351 and rows 250 and 251 counted
    // from 0 at the top. Column 351 counted from 1 and scanline 500 - 250 are its top left pixel.
    EXPECT_FALSE(isWhite(*picture(*doc, 700, 500), 351, 500 - 250)) << "the black square, a tenth the size";

    const std::string huge = dir.file("huge.png");
    // 16385 x 16384 pixels at four bytes each are 65,536 bytes more than 1 GiB. As the file holds
    // no pixels, the expected code can only come from the size in the header, before any decoding.
    writeText(huge, pngHeaderOnly(16385, 16384));
    int32_t errors = 0, warnings = 0;
    EXPECT_EQ(app->OpenDoc6(huge, 3, 3, "", errors, warnings), nullptr);
    EXPECT_EQ(errors, drawhost::errc::OutOfMemory) << app->LastErrorText();
    EXPECT_NE(app->LastErrorText().find("huge.png is a picture of 16385 x 16384 pixels, more than the largest"),
              std::string::npos)
        << app->LastErrorText();
}

TEST_F(BuiltInHostTest, ForceRebuildShowsWhatChangedOnDisk) {
    const std::string path = dir.file("changing.svg");
    // An SVG with a size but nothing in it, so its picture is all white until the black one takes
    // its place.
    writeText(path, "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    auto doc = open(path);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(isWhite(*picture(*doc, 20, 20), 10, 10));
    writeText(path, fixtures::blackSvg(10, 10));
    // The document goes on showing what it read when it was opened; writing to the file is not
    // enough.
    EXPECT_TRUE(isWhite(*picture(*doc, 20, 20), 10, 10)) << "no change before the rebuild";
    EXPECT_TRUE(doc->ForceRebuild());
    EXPECT_FALSE(isWhite(*picture(*doc, 20, 20), 10, 10));

    // A file that broke meanwhile fails the rebuild instead of showing the old picture.
    writeText(path, "<svg");
    // Unlike OpenDoc6, which reports a bad file by its code, a rebuild has no error argument and
    // throws.
    EXPECT_THROW(doc->ForceRebuild(), automation::AutomationError);
}

TEST_F(BuiltInHostTest, SaveBmpFailuresAreErrorsThatNameTheFile) {
    const std::string path = dir.file("d.svg");
    writeText(path, fixtures::blackSvg(10, 10));
    auto doc = open(path);
    ASSERT_TRUE(doc);
    try {
        // The folder does not exist, so the write fails, and that must reach the caller as an
        // exception with the file access number rather than as a false result.
        doc->SaveBMP(dir.file("missing/folder/x.bmp"), 40, 30);
        FAIL() << "expected an error";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), automation::err::PathFileAccess);
        EXPECT_NE(std::string(e.what()).find("x.bmp"), std::string::npos) << e.what();
    }
    EXPECT_THROW(doc->SaveBMP(dir.file("x.bmp"), 0, 30), automation::AutomationError);
    try {
        // Each side still fits a signed 16-bit number, but the picture would take about 3.2 GB at
        // three bytes per pixel, so the refusal has to look at the product and not at each side.
        doc->SaveBMP(dir.file("x.bmp"), 32767, 32767);
        FAIL() << "expected an error";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), automation::err::OutOfMemory);
    }
    // Neither refused size may have created the file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.bmp")));
}

// RenderBitmap is SaveBMP without the file: the bitmap holds what loading SaveBMP's file
// gives, pixel for pixel and header for header, for every kind of drawing, at widths
// whose file rows are padded and heights drawn in several bands.
TEST_F(BuiltInHostTest, RenderBitmapHoldsWhatSaveBmpsFileLoadsAs) {
    const std::string png = dir.file("p.png");
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 10; x < 110; ++x)
        image.setPixel(x, 40, qRgb(20, 90, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    struct Size {
        int32_t width, height;
    };
    for (const std::string& drawing : {fixtures::examples() + "/bracket_A.pdf", fixtures::examples() + "/bracket_A.svg",
                                       fixtures::examples() + "/bracket_A.dxf", png}) {
        auto doc = open(drawing);
        ASSERT_TRUE(doc) << drawing;
        // Rows of 400 pixels are 1200 bytes and need no padding; 101 and 333 pixels are 303 and
        // 999 bytes and need one byte each.
        for (const Size size : {Size{400, 300}, Size{101, 75}, Size{333, 777}}) {
            SCOPED_TRACE(drawing + " at " + std::to_string(size.width) + " x " + std::to_string(size.height));
            const auto fromFile = picture(*doc, size.width, size.height);
            const std::shared_ptr<engine::clsBitmap> inMemory = doc->RenderBitmap(size.width, size.height);
            ASSERT_TRUE(inMemory);
            // Sizes and channels are ASSERTs because the memcmp below reads as many bytes from
            // both bitmaps as the one from the file has.
            ASSERT_EQ(inMemory->Width(), fromFile->Width());
            ASSERT_EQ(inMemory->Height(), fromFile->Height());
            ASSERT_EQ(inMemory->channels(), fromFile->channels());
            EXPECT_EQ(std::memcmp(inMemory->bits(), fromFile->bits(), fromFile->rowBytes() * size_t(size.height)), 0);
            // Both headers are copied to locals and compared as a whole, so a difference in any
            // field shows, not just in the size.
            const gdi::BITMAPINFOHEADER a = inMemory->BMInfo().BMIHeader, b = fromFile->BMInfo().BMIHeader;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        }
        app->CloseDoc(doc->GetTitle());
    }
}

TEST_F(BuiltInHostTest, RenderBitmapRefusesSizesAsSaveBmpDoes) {
    const std::string path = dir.file("d.svg");
    writeText(path, fixtures::blackSvg(10, 10));
    auto doc = open(path);
    ASSERT_TRUE(doc);
    EXPECT_THROW(doc->RenderBitmap(0, 30), automation::AutomationError);
    try {
        doc->RenderBitmap(32767, 32767);
        FAIL() << "expected an error";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), automation::err::OutOfMemory);
    }
}

TEST_F(BuiltInHostTest, TheOpenDialogGoesThroughTheDialogServiceAndIsCancelledWithoutOne) {
    const std::string cadFilter = "Drawing Files (*.corvanedrw)|*.corvanedrw||";
    int32_t options = 0;
    // Filled beforehand, so that a cancelled dialog is seen to clear the display name instead of
    // leaving the old one.
    std::string configuration = "x", display = "x";
    // A program without windows sets no dialog: cancelled, as a headless one is.
    drawhost::setOpenFileDialog({});
    EXPECT_EQ(app->GetOpenFileName("Drawing 1", "", cadFilter, options, configuration, display), "");
    EXPECT_EQ(display, "");

    drawhost::useDialogServiceForOpenFile();
    auto& dialogs = ui::DialogService::instance();
    QString offered;
    // The observer still sees the request in headless mode, where the answer is a cancel. It
    // writes to the local `offered` while the service is a shared instance, so it must be removed
    // before the test ends.
    dialogs.setObserver([&](const ui::DialogRequest& r) { offered = r.filter; });
    dialogs.setHeadless(true);
    EXPECT_EQ(app->GetOpenFileName("Drawing 1", "", cadFilter, options, configuration, display), "");
    // The host's own drawings are offered in place of the CAD application's.
    EXPECT_TRUE(offered.contains("*.pdf") && offered.contains("*.svg")) << offered.toStdString();

    dialogs.setHeadless(false);
    dialogs.setObserver({});

    // A chosen file comes back with its name as the display name; another filter is
    // passed on as the caller gave it.
    std::string asked;
    // The path need not exist: the host hands back what the dialog returns and takes the display
    // name from its last part. The function refers to the local `asked`, which is why it is
    // replaced by an empty one at the end.
    drawhost::setOpenFileDialog([&](const std::string& title, const std::string&, const std::string& filter) {
        asked = title + "|" + filter;
        return std::string("/srv/b/part.pdf");
    });
    EXPECT_EQ(app->GetOpenFileName("Drawing 2", "", "Bitmap (*.BMP)|*.BMP", options, configuration, display),
              "/srv/b/part.pdf");
    EXPECT_EQ(display, "part.pdf");
    EXPECT_EQ(asked, "Drawing 2|Bitmap (*.BMP)|*.BMP");
    drawhost::setOpenFileDialog({});
}

} // namespace
