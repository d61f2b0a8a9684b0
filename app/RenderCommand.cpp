// `tavrello render DRAWING (--size WxH | --resolution 1..8) [--sheet NAME] -o OUT.bmp|OUT.png`:
// a drawing's sheet saved through the drawing host exactly as a comparison renders
// it, as a BMP or a PNG by the output's suffix. Exit 0, or 2 with the reason on
// standard error.

#include "Subcommand.h"
#include "comparison/SheetSpec.h"
#include "drawhost/BuiltInHost.h"
#include "engine/PngWriter.h"
#include "engine/PrintableText.h"
#include "engine/ReadableFile.h"
#include "engine/TemporaryFiles.h"
#include "engine/clsBitmap.h"
#include "host/DrawingRendering.h"
#include "host/HostObject.h"
#include "host/HostState.h"
#include "host/LateBoundHost.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/ErrorGuard.h"
#include "platform/system/LocalFileName.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace app {

namespace {

ExitCode fail(const std::string& why) {
    std::fprintf(stderr, "tavrello render: %s\n", engine::PrintableText(why).c_str());
    return ExitCode::Error;
}

// The pixel widths of the resolution steps 1 to 8, as the viewer's setting uses them;
// the height is three quarters of the width.
int16_t widthForResolution(int step) {
    return static_cast<int16_t>(step >= 8 ? 4500 : 1000 + 500 * (step - 1));
}

bool parseSize(const QString& text, int16_t& width, int16_t& height) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (w < 1 || h < 1 || w > 32767 || h > 32767)
        return false;
    width = static_cast<int16_t>(w);
    height = static_cast<int16_t>(h);
    return true;
}

// Absolute, so that the host's path comparison sees one form of it, and otherwise as
// given: links are not resolved and ".." is not folded away, which would name another
// file when it follows a linked folder.
std::string absolute(const QString& path) {
    return sys::FileNameFromQString(QDir::current().absoluteFilePath(path));
}

// A sheet by its exact name, else by its 1-based index, as `compare --sheet` takes it.
bool activateSheet(host::HostDocument& doc, const std::string& term) {
    if (doc.ActivateSheet(term))
        return true;
    std::vector<std::string> names;
    for (const auto& s : doc.GetSheetList())
        names.push_back(s.name);
    const auto index = comparison::findSheet(term, names);
    return index && doc.ActivateSheet(names[*index]);
}

enum class OutputFormat { Bmp, Png, Unknown };

// By the suffix alone, in any case: the file is written, not read, so there is no
// content to go by.
OutputFormat formatOfOutput(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        return OutputFormat::Bmp;
    if (suffix == QLatin1String("png"))
        return OutputFormat::Png;
    return OutputFormat::Unknown;
}

// A private folder beside the output for the BMP the host writes before it becomes a
// PNG, named as the engine names its temporary files (the output's name and this
// process's id); removed with everything in it however the run ends.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& outPath) {
        std::string pattern = engine::temporaryTemplate(outPath);
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder(ScratchFolder&&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder& operator=(ScratchFolder&&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Renders into the scratch folder and writes `outPath` as a PNG from that picture.
bool renderAsPng(host::HostApplication& app, const std::string& path, const std::string& outPath, int16_t width,
                 int16_t height, std::string* reason) {
    const ScratchFolder scratch(outPath);
    if (scratch.path().empty()) {
        *reason = "cannot create a scratch folder beside " + outPath + ": " + std::strerror(errno);
        return false;
    }
    const std::string bmp = scratch.path() + "/render.bmp";
    if (!host::RenderDrawing(app, path, host::SplitPath(path).file, bmp, width, height, 2, 0, reason))
        return false;
    engine::clsBitmap picture;
    if (!picture.SetBitmap2(bmp)) {
        *reason = "cannot read back the rendering " + bmp;
        return false;
    }
    engine::WritePngFile(outPath, picture.Width(), picture.Height(), picture.bits());
    return true;
}

// What the built-in host's reader leaves out of the document's current sheet; nothing
// for another host, which does not say.
std::map<std::string, int64_t> skippedOf(const host::HostApplication& app, const std::string& path) {
    const auto* late = dynamic_cast<const host::LateBoundHost*>(&app);
    const auto* builtIn = late ? dynamic_cast<const drawhost::BuiltInHost*>(late->object().get()) : nullptr;
    if (builtIn)
        for (const auto& d : builtIn->documents())
            if (d->GetPathName() == path && d->currentSheet() < d->sheetList().size())
                return d->sheetList()[d->currentSheet()].skipped;
    return {};
}

// "tavrello render: the picture leaves out 3DSOLID 4, IMAGE 1 (entities it cannot draw)".
void reportSkipped(const std::map<std::string, int64_t>& skipped) {
    if (skipped.empty())
        return;
    std::string list;
    for (const auto& [type, count] : skipped)
        list += (list.empty() ? "" : ", ") + type + " " + std::to_string(count);
    std::fprintf(stderr, "tavrello render: the picture leaves out %s (entities it cannot draw)\n", list.c_str());
}

// render's command line, laid out by Qt's parser as every command's is.
struct RenderCommandLine {
    QCommandLineParser parser;
    QCommandLineOption size{"size", "The picture's size in pixels, e.g. 4500x3375.", "WxH"};
    QCommandLineOption resolution{
        "resolution", "A resolution step as in the viewer's options: 1 = 1000x750 up to 8 = 4500x3375.", "1..8"};
    QCommandLineOption sheet{
        "sheet", "The sheet to render, by name or 1-based index (default: the one current when the drawing opens).",
        "NAME"};
    QCommandLineOption output{QStringList{"o", "output"}, "The file to write: a .bmp or a .png.", "OUT"};

    RenderCommandLine() {
        parser.setApplicationDescription(
            "Renders the current sheet of a drawing (PDF, SVG, DXF, PNG, JPEG, TIFF, BMP, GIF) as a\n"
            "24-bit BMP or an RGB PNG (by the suffix of OUT), fitted and centred into the pixel\n"
            "size with white around it, exactly as a comparison renders it.\n\n"
            "Exit codes: 0 written, 2 error (the reason on standard error).");
        parser.addHelpOption();
        parser.addPositionalArgument("DRAWING", "the drawing file");
        parser.addOptions({size, resolution, sheet, output});
    }
};

// What one render does, from its command line.
struct RenderRequest {
    std::string path, outPath; // absolute
    OutputFormat format = OutputFormat::Unknown;
    int16_t width = 0, height = 0;
    std::optional<std::string> sheet;
};

// The picture's size from --size or --resolution; the reason when neither or both are
// given or the one given is wrong, else empty.
std::string readPictureSize(const RenderCommandLine& line, RenderRequest& request) {
    const QCommandLineParser& parser = line.parser;
    if (parser.isSet(line.size) == parser.isSet(line.resolution))
        return "give exactly one of --size WxH and --resolution 1..8";
    if (parser.isSet(line.size)) {
        if (!parseSize(parser.value(line.size), request.width, request.height))
            return "--size wants WIDTHxHEIGHT with both from 1 to 32767, got '" +
                   parser.value(line.size).toStdString() + "'";
        return {};
    }
    bool ok = false;
    const int step = parser.value(line.resolution).toInt(&ok);
    if (!ok || step < 1 || step > 8)
        return "--resolution wants a whole number from 1 to 8, got '" + parser.value(line.resolution).toStdString() +
               "'";
    request.width = widthForResolution(step);
    request.height = static_cast<int16_t>(request.width * 3 / 4);
    return {};
}

// The request the command line makes; the reason when it makes none, else empty.
std::string readRequest(const RenderCommandLine& line, RenderRequest& request) {
    const QCommandLineParser& parser = line.parser;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return "expected one DRAWING, got " + std::to_string(files.size()) + " argument(s)";
    if (!parser.isSet(line.output))
        return "no output file: give -o OUT.bmp or -o OUT.png";
    request.format = formatOfOutput(parser.value(line.output));
    if (request.format == OutputFormat::Unknown)
        return "cannot write '" + parser.value(line.output).toStdString() +
               "': render writes .bmp and .png files, and the suffix names neither";
    if (std::string why = readPictureSize(line, request); !why.empty())
        return why;
    request.path = absolute(files[0]);
    request.outPath = absolute(parser.value(line.output));
    if (parser.isSet(line.sheet))
        request.sheet = parser.value(line.sheet).toStdString();
    return {};
}

// Why the drawing cannot be read or the output not written, else empty.
std::string checkFiles(const RenderRequest& request) {
    const host::SplitPathResult outSplit = host::SplitPath(request.outPath);
    if (!host::PathExists(outSplit.folder.empty() ? "/" : outSplit.folder, 0))
        return "the output folder " + outSplit.folder + " does not exist";
    if (const engine::ReadableFile drawing(request.path); !drawing)
        return drawing.message(request.path);
    struct stat in {
    }, out{};
    if (::stat(request.path.c_str(), &in) == 0 && ::stat(request.outPath.c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        return "the output " + request.outPath + " is the drawing itself; it would be overwritten";
    return {};
}

// Opens the drawing in `app` (or takes it when it is open already), goes to the sheet
// asked for and writes the output; `skipped` gets what the picture leaves out.
bool renderDocument(host::HostApplication& app, const RenderRequest& request, std::string& reason,
                    std::map<std::string, int64_t>& skipped) {
    const std::string& path = request.path;
    int32_t errors = 0, warnings = 0;
    auto doc = app.ActivateDoc2(host::SplitPath(path).file, 1, errors);
    if (!doc || doc->GetPathName() != path)
        doc = app.OpenDoc6(path, 3, 3, "", errors, warnings);
    if (!doc) {
        reason = app.LastErrorText();
        if (reason.empty())
            reason = "the host could not open " + path + " (error " + std::to_string(errors) + ")";
        return false;
    }
    if (request.sheet && !activateSheet(*doc, *request.sheet)) {
        reason = "the drawing has no sheet named '" + *request.sheet + "' ('tavrello sheets' lists them)";
        app.CloseDoc(doc->GetTitle());
        return false;
    }
    doc.reset();
    skipped = skippedOf(app, path);
    if (request.format == OutputFormat::Png)
        return renderAsPng(app, path, request.outPath, request.width, request.height, &reason);
    return host::RenderDrawing(app, path, host::SplitPath(path).file, request.outPath, request.width, request.height, 2,
                               0, &reason);
}

// Renders with the host of this process, or with the built-in host started for this
// render and ended after it.
bool renderWithHost(const RenderRequest& request, std::string& reason, std::map<std::string, int64_t>& skipped) {
    if (!automation::ClassRegistry::instance().isRegistered(host::kHostProgId))
        drawhost::registerBuiltInHost();
    std::shared_ptr<host::HostApplication> app = host::HostApp;
    const bool startedHere = !app;
    bool ok = false;
    try {
        if (startedHere)
            app = host::startHost();
        ok = renderDocument(*app, request, reason, skipped);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // The picture is written, or its failure known, by now: a host that fails to end
    // changes neither, so its error is logged and goes no further.
    if (startedHere && app)
        sys::guarded([&app] { app->ExitApp(); });
    return ok;
}

ExitCode render(const QStringList& arguments) {
    RenderCommandLine line;
    if (!line.parser.parse(arguments))
        return fail(line.parser.errorText().toStdString());
    if (line.parser.isSet("help")) {
        std::fputs(qPrintable(line.parser.helpText()), stdout);
        return ExitCode::Ok;
    }
    RenderRequest request;
    if (const std::string why = readRequest(line, request); !why.empty())
        return fail(why);
    if (const std::string why = checkFiles(request); !why.empty())
        return fail(why);
    std::string reason;
    std::map<std::string, int64_t> skipped;
    if (!renderWithHost(request, reason, skipped))
        return fail(reason);
    reportSkipped(skipped);
    return ExitCode::Ok;
}

const CommandRegistration registered("render", render);

} // namespace

} // namespace app
