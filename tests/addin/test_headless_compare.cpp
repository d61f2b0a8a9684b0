// The automated comparison when no screen shows its window: the host sees the same
// calls in the same order, and the lists, colours, result files and event are those of
// a window on the screen, for real PDF, SVG and DXF renderings.

#include "AddinFixture.h"

#include "drawhost/BuiltInHost.h"
#include "host/DrawingRendering.h"
#include "host/HostObject.h"
#include "platform/automation/DifferenceList.h"

#include <map>
#include <optional>
#include <utility>

namespace {

using testsupport::AddinTest;
using testsupport::ScriptedHost;

using Entries = std::vector<std::pair<int16_t, int16_t>>;

Entries entriesOf(const automation::Variant& list) {
    Entries out;
    if (const auto* l = dynamic_cast<const automation::DifferenceList*>(list.array().get()))
        for (const automation::DifferenceEntry& e : l->entries())
            out.emplace_back(e.x, e.y);
    return out;
}

bool blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return false;
    return true;
}

// What a caller and the host can tell of one run, and how the window ran it.
struct Seen {
    std::vector<std::string> calls; // as the scripted host recorded them
    Entries additions, removals;
    int32_t addColor = 0, removeColor = 0;
    std::vector<std::string> files; // the three files' bytes, in the order written
    int32_t status = -1;
    int events = 0;
    bool headless = false;
    bool paneDrawn = false;
};

class HeadlessCompare : public AddinTest {
protected:
    // Drawing `path` as the built-in host renders it at the comparison's size.
    std::vector<uint8_t> rendering(const std::string& path) {
        drawhost::registerBuiltInHost();
        const std::shared_ptr<host::HostApplication> builtIn = host::startHost();
        const std::string bmp = out.file("rendering.bmp");
        std::string why;
        EXPECT_TRUE(host::RenderDrawing(*builtIn, path, host::SplitPath(path).file, bmp, 1000, 750, 0, 0, &why)) << why;
        builtIn->ExitApp();
        const std::string bytes = testsupport::readFileBytes(bmp);
        return {bytes.begin(), bytes.end()};
    }

    Seen run(const std::string& d1, const std::string& d2, std::optional<bool> headless, const std::string& name) {
        auto scripted = std::make_shared<ScriptedHost>();
        scripted->addFile(testsupport::drawingAt(d1, pictures.at(d1)));
        scripted->addFile(testsupport::drawingAt(d2, pictures.at(d2)));
        host::HostApp = scripted;
        host::resetStrings(); // each run asks the host for its language
        host::addin::ComparisonRequest request;
        request.Filename1 = d1;
        request.Filename2 = d2;
        request.Results = out.file(name);
        request.resolution = 1;
        request.headless = headless;
        Seen seen;
        const int eventsBefore = taskDone;
        const host::addin::ComparisonOutcome outcome = app->runComparison(request, [&] {
            const viewer::frmPixViewer& w = *app->frmMyPixViewer();
            seen.additions = entriesOf(w.CompareArrayNew);
            seen.removals = entriesOf(w.CompareArrayBL);
            seen.addColor = w.AddColor;
            seen.removeColor = w.RemoveColor;
            seen.headless = w.Headless;
            seen.paneDrawn = !blank(w.Pix[1]->image());
        });
        seen.calls = scripted->calls;
        seen.status = outcome.status;
        seen.events = taskDone - eventsBefore;
        for (const std::string& file : outcome.filesWritten)
            seen.files.push_back(testsupport::readFileBytes(file));
        host::HostApp.reset();
        return seen;
    }

    void addPicture(const std::string& drawing) { pictures[drawing] = rendering(drawing); }

private:
    std::map<std::string, std::vector<uint8_t>> pictures; // what the scripted host renders, by drawing
};

TEST_F(HeadlessCompare, WritesWhatAWindowOnTheScreenWritesWithoutDrawingIt) {
    for (const char* format : {"pdf", "svg", "dxf"}) {
        SCOPED_TRACE(format);
        const std::string d1 = sample((std::string("bracket_A.") + format).c_str());
        const std::string d2 = sample((std::string("bracket_B.") + format).c_str());
        addPicture(d1);
        addPicture(d2);

        const Seen shown = run(d1, d2, false, std::string("shown.") + format);
        // The offscreen platform has no screen: the routine's own choice is headless.
        const Seen headless = run(d1, d2, std::nullopt, std::string("headless.") + format);
        ASSERT_EQ(shown.status, 0);
        EXPECT_FALSE(shown.headless);
        EXPECT_TRUE(shown.paneDrawn);
        EXPECT_TRUE(headless.headless);
        EXPECT_FALSE(headless.paneDrawn) << "no pane is drawn without a screen";

        EXPECT_EQ(headless.calls, shown.calls) << "the host's calls and their order";
        EXPECT_FALSE(shown.additions.empty());
        EXPECT_FALSE(shown.removals.empty());
        EXPECT_EQ(headless.additions, shown.additions);
        EXPECT_EQ(headless.removals, shown.removals);
        EXPECT_EQ(headless.addColor, shown.addColor);
        EXPECT_EQ(headless.removeColor, shown.removeColor);
        ASSERT_EQ(shown.files.size(), 3u);
        EXPECT_TRUE(headless.files == shown.files) << "the three result files, byte for byte";
        EXPECT_EQ(headless.status, shown.status);
        EXPECT_EQ(shown.events, 1);
        EXPECT_EQ(headless.events, 1);
    }
}

} // namespace
