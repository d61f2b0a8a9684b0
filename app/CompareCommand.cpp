// `tavrello compare DRAWING1 DRAWING2 --results BASE [...]`: the automated comparison
// from a shell. It renders both drawings with the built-in host, compares them and
// writes BASE.Original.BMP, BASE.Revised.BMP and BASE.Compare.BMP, headless.

#include "ProgressHost.h"
#include "Subcommand.h"

#include "host/ResultsFolder.h"
#include "host/addin/Application.h"
#include "host/modResources.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace app {

namespace {

constexpr int kExitSame = 0;
constexpr int kExitDifferent = 1;
constexpr int kExitError = 2;
constexpr int kExitNotWritten = 3;

int fail(const std::string& why) {
    std::fprintf(stderr, "tavrello compare: %s\n", why.c_str());
    return kExitError;
}

// Absolute, so that the host's path comparison sees one form of it, without resolving
// links (a linked drawing keeps the name it was given).
std::string absolute(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path)).toStdString();
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// The text of the message the compare command showed (34 to 38).
std::string messageText(int32_t id) {
    if (const std::string* text = host::stringText(static_cast<uint32_t>(id)))
        return *text;
    return {};
}

// The folder the two renderings go to: DIR of --renderings, kept; otherwise a fresh
// private folder inside the usual results folder, removed at the end, so that runs
// side by side never share Compare.base.bmp.
class RenderingsFolder {
public:
    bool make(const std::optional<std::string>& given, std::string& whyNot) {
        if (given) {
            path_ = *given;
            return true;
        }
        const std::string parent = host::resultsFolderFromEnvironment(&whyNot);
        if (parent.empty())
            return false;
        std::string pattern = parent + "/tavrello-compare-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            whyNot = "cannot make a folder for the renderings in " + parent + ": " + std::strerror(errno);
            return false;
        }
        path_ = pattern;
        owned_ = true;
        return true;
    }
    ~RenderingsFolder() {
        if (!owned_)
            return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool owned_ = false;
};

void printSummary(const host::addin::ComparisonOutcome& outcome, const std::string& notWritten) {
    if (outcome.compared)
        std::printf("%d x %d: %lld additions, %lld removals\n", outcome.width, outcome.height,
                    static_cast<long long>(outcome.additions), static_cast<long long>(outcome.removals));
    for (const std::string& file : outcome.filesWritten)
        std::printf("wrote %s\n", file.c_str());
    // The message itself is on standard error already (the headless message box).
    if (outcome.messageId != 0) {
        if (!outcome.failureReason.empty())
            std::fprintf(stderr, "tavrello compare: %s\n", outcome.failureReason.c_str());
    } else if (!notWritten.empty()) {
        std::fprintf(stderr, "tavrello compare: %s\n", notWritten.c_str());
    }
}

void printJson(const host::addin::ComparisonOutcome& outcome, const std::string& notWritten) {
    std::string files = "[";
    for (size_t i = 0; i < outcome.filesWritten.size(); ++i)
        files += (i ? "," : "") + jsonString(outcome.filesWritten[i]);
    files += "]";
    std::string message = "null";
    if (outcome.messageId != 0)
        message = jsonString(messageText(outcome.messageId));
    else if (!notWritten.empty())
        message = jsonString(notWritten);
    std::printf("{\"width\":%d,\"height\":%d,\"additions\":%lld,\"removals\":%lld,\"files\":%s,\"message\":%s,"
                "\"message_id\":%d,\"reason\":%s}\n",
                outcome.width, outcome.height, static_cast<long long>(outcome.additions),
                static_cast<long long>(outcome.removals), files.c_str(), message.c_str(), outcome.messageId,
                outcome.failureReason.empty() ? "null" : jsonString(outcome.failureReason).c_str());
}

int compare(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Renders the current sheet of both drawings with the built-in drawing host, compares\n"
        "them pixel by pixel against a white background and writes the result set\n"
        "BASE.Original.BMP (drawing 1), BASE.Revised.BMP (drawing 2) and BASE.Compare.BMP\n"
        "(additions and removals painted on white). A pixel white in DRAWING1 and not in\n"
        "DRAWING2 is an addition; one white in DRAWING2 and not in DRAWING1 a removal.\n"
        "--detached compares DRAWING with itself as rendered again after a rebuild.\n"
        "No window is shown and messages go to standard error unless --show is given.\n\n"
        "Exit codes: 0 no differences, 1 differences found, 2 bad arguments or a drawing\n"
        "that can't be opened or rendered (or a missing folder), 3 a result file that was\n"
        "not written.");
    parser.addHelpOption();
    parser.addPositionalArgument("DRAWING1", "drawing 1, the baseline (PDF, SVG, DXF, PNG, JPEG, TIFF, BMP, GIF)");
    parser.addPositionalArgument("DRAWING2", "drawing 2, the revised drawing (not with --detached)");
    QCommandLineOption results("results", "Base name of the result set: a path without suffix.", "BASE");
    QCommandLineOption resolution("resolution",
                                  "Rendering resolution for this run: 1 = 1000x750 up to 8 = 4500x3375 (default: "
                                  "the viewer's setting). The stored setting is not changed.",
                                  "1..8");
    QCommandLineOption json("json", "Print one JSON object: width, height, additions, removals, files, message.");
    QCommandLineOption show("show", "Show the viewer window and message boxes while comparing.");
    QCommandLineOption renderings("renderings",
                                  "Render into DIR and keep Compare.base.bmp and Compare.current.bmp "
                                  "there (default: a private folder removed afterwards).",
                                  "DIR");
    QCommandLineOption detached("detached", "Compare DRAWING before and after the host rebuilds it.");
    parser.addOptions({results, resolution, json, show, renderings, detached});
    if (!parser.parse(arguments))
        return fail(parser.errorText().toStdString());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QStringList drawings = parser.positionalArguments();
    const bool isDetached = parser.isSet(detached);
    if (isDetached && drawings.size() != 1)
        return fail("--detached takes exactly one DRAWING, got " + std::to_string(drawings.size()));
    if (!isDetached && drawings.size() != 2)
        return fail("expected DRAWING1 and DRAWING2, got " + std::to_string(drawings.size()) + " argument(s)");
    if (!parser.isSet(results) || parser.value(results).isEmpty())
        return fail("no result set named: give --results BASE");

    host::addin::ComparisonRequest request;
    if (parser.isSet(resolution)) {
        bool ok = false;
        const int step = parser.value(resolution).toInt(&ok);
        if (!ok || step < 1 || step > 8)
            return fail("--resolution wants a whole number from 1 to 8, got '" +
                        parser.value(resolution).toStdString() + "'");
        request.resolution = step;
    }
    std::optional<std::string> renderingsDir;
    if (parser.isSet(renderings)) {
        renderingsDir = absolute(parser.value(renderings));
        if (!QFileInfo(QString::fromStdString(*renderingsDir)).isDir())
            return fail("--renderings: " + *renderingsDir + " is not an existing folder");
    }
    request.Filename1 = absolute(drawings[0]);
    request.Filename2 = isDetached ? request.Filename1 : absolute(drawings[1]);
    request.Results = absolute(parser.value(results));
    request.Options = isDetached ? 1 : 0;

    RenderingsFolder folder;
    std::string whyNot;
    if (!folder.make(renderingsDir, whyNot))
        return fail(whyNot);
    // The compare command renders into the folder that "TEMP" names.
    ::setenv("TEMP", folder.path().c_str(), 1);

    // Rendering a large drawing takes a while: a terminal is told what is going on.
    const bool progress = ::isatty(STDERR_FILENO) == 1;
    if (progress)
        registerProgressHost(stderr);
    host::addin::ComparisonOutcome outcome;
    {
        const auto application = std::make_shared<host::addin::Application>();
        outcome = application->runComparison(request, [&] {
            if (progress)
                std::fprintf(stderr, "writing the result files ...\n");
        });
    }

    std::string notWritten;
    if (outcome.messageId == 0 && outcome.compared && outcome.filesWritten.size() < 3)
        notWritten = "not all result files could be written under " + request.Results + " (does its folder exist?)";
    else if (outcome.messageId == 0 && !outcome.compared)
        notWritten = "the comparison did not run: the viewer window was closed";
    if (parser.isSet(json))
        printJson(outcome, notWritten);
    else
        printSummary(outcome, notWritten);

    if (outcome.messageId != 0 || !outcome.compared)
        return kExitError;
    if (outcome.filesWritten.size() < 3)
        return kExitNotWritten;
    return outcome.additions == 0 && outcome.removals == 0 ? kExitSame : kExitDifferent;
}

} // namespace

void registerCompare() {
    Subcommand c{"compare", compare, true};
    c.offscreenUnlessShown = true;
    subcommands().push_back(c);
}

} // namespace app
