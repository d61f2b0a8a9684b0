// `tavrello batch (LIST.csv | DIR1 DIR2 | --git REV1 REV2 [PATH...]) --results DIR`:
// many drawing pairs, each compared by a `tavrello compare --json` of its own in a
// child process, several at once; and `tavrello batch --merge DIR...`, which joins the
// summaries of shards run apart. A child per pair keeps a drawing that crashes or
// hangs its reader from taking the batch with it, and writes exactly the files that
// compare writes.

#include "CommandTable.h"
#include "JsonOutput.h"
#include "Subcommand.h"

#include "comparison/BatchList.h"
#include "comparison/BatchSummary.h"
#include "host/ResultsFolder.h"
#include "platform/automation/AutomationError.h"
#include "platform/system/FileSystem.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace app {

namespace {

namespace fs = std::filesystem;
using comparison::BatchItem;
using comparison::BatchList;
using comparison::BatchOutcome;

constexpr int kMaxJobs = 1024;
// How long a compare asked to stop (SIGTERM) may take to clean up before it is killed.
constexpr int kGraceMs = 5000;

ExitCode fail(const std::string& why) {
    std::fprintf(stderr, "tavrello batch: %s\n", why.c_str());
    return ExitCode::Error;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string absolute(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path)).toStdString();
}

// The cores this process may run on (a cpuset, taskset or a scheduler's allocation
// narrows them), not the machine's.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// The program that runs `compare`, beside this one as the launcher finds it.
std::string compareProgram() {
    const CommandInfo* compare = findCommand("compare");
    std::string folder = sys::ProgramFolder();
    if (folder.empty() || !compare)
        return {};
    return folder + "/" + programFile(compare->program);
}

// What a finished child process said.
struct ChildResult {
    int exit = -1; // -1: it did not end by itself
    std::string out, err;
    std::string whyNot; // why it did not start or end
};

// Runs `program` to its end; for the short git and help calls.
ChildResult runToEnd(const std::string& program, const QStringList& arguments, const QString& workingFolder = {},
                     const QString& outputFile = {}) {
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    p.start(q(program), arguments);
    ChildResult r;
    if (!p.waitForStarted(-1)) {
        r.whyNot = "cannot run " + program + ": " + p.errorString().toStdString();
        return r;
    }
    p.waitForFinished(-1);
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    if (p.exitStatus() == QProcess::NormalExit)
        r.exit = p.exitCode();
    else
        r.whyNot = program + " ended abnormally: " + p.errorString().toStdString();
    return r;
}

std::string firstLine(const std::string& s) {
    const std::string line = s.substr(0, s.find('\n'));
    return line.empty() ? s : line;
}

// ---- the arguments ----

struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> results;
    int jobs = 0;
    int shardK = 1, shardN = 1;
    bool sharded = false;
    bool json = false, csv = false, dryRun = false, git = false, merge = false, help = false;
    // compare's own outputs made per pair: DIR/B.png, DIR/B.pdf.
    bool png = false, report = false;
    bool exitZero = false;
    double timeoutSeconds = 0;
    QStringList passThrough; // compare's options, in the order given
};

// The options of `compare` and whether each takes a value, from its --help.
std::optional<std::map<std::string, bool>> compareOptions(const std::string& program, std::string& whyNot) {
    const ChildResult r = runToEnd(program, {"compare", "--help"});
    if (!r.whyNot.empty() || r.exit != 0) {
        whyNot = "cannot ask compare for its options: " + (r.whyNot.empty() ? firstLine(r.err) : r.whyNot);
        return std::nullopt;
    }
    std::map<std::string, bool> options;
    static const QRegularExpression option(R"(^\s+(?:-\w, )?--([A-Za-z0-9][A-Za-z0-9-]*)( <[^>]*>)?)");
    for (const QString& line : q(r.out).split('\n')) {
        const QRegularExpressionMatch m = option.match(line);
        if (m.hasMatch())
            options[m.captured(1).toStdString()] = m.capturedLength(2) > 0;
    }
    return options;
}

bool parseWhole(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// Splits "--name=value" into its parts; `value` is empty without '='.
void splitOption(const QString& argument, QString& name, std::optional<QString>& value) {
    const qsizetype eq = argument.indexOf('=');
    name = eq < 0 ? argument.mid(2) : argument.mid(2, eq - 2);
    value = eq < 0 ? std::nullopt : std::optional<QString>(argument.mid(eq + 1));
}

// Why `--png=...` and `--report=...` take no value, after "--NAME takes no value".
std::string ownOutputOfEachPair(const QString& name) {
    if (name == "png")
        return ": each pair writes its own, DIR/<base>.png";
    if (name == "report")
        return ": each pair writes its own, DIR/<base>.pdf";
    return {};
}

// compare's options that a batch refuses, and why (after "--NAME").
const std::map<QString, const char*>& refusedOptions() {
    static const std::map<QString, const char*> refused = {
        {"show", " opens a window per pair; a batch runs without windows"},
        {"renderings", " would have every pair render into one folder; each pair renders into a private folder of "
                       "its own"},
        {"detached", " compares one drawing with itself; give the pair twice in a list"},
    };
    return refused;
}

// Reads the arguments in their order into `a`; false with the reason in `why` at the
// first one that is wrong.
class ArgumentReader {
public:
    ArgumentReader(const QStringList& arguments, Arguments& a, std::string& why)
        : arguments_(arguments), a_(a), why_(why) {}

    bool read() {
        while (next_ < arguments_.size()) {
            const QString& argument = arguments_[next_++];
            if (argument == "--") {
                takeTheRestAsPositional();
                return true;
            }
            if (!readArgument(argument))
                return false;
        }
        return true;
    }

private:
    using OptionReader = bool (ArgumentReader::*)();

    bool fail(std::string why) {
        why_ = std::move(why);
        return false;
    }

    void takeTheRestAsPositional() {
        for (; next_ < arguments_.size(); ++next_)
            a_.positional.push_back(arguments_[next_].toStdString());
    }

    bool readArgument(const QString& argument) {
        if (argument == "-h" || argument == "--help") {
            a_.help = true;
            return true;
        }
        if (!argument.startsWith("--") || argument.size() == 2) {
            if (argument.startsWith('-') && argument.size() > 1)
                return fail("unknown option '" + argument.toStdString() + "'");
            a_.positional.push_back(argument.toStdString());
            return true;
        }
        splitOption(argument, name_, inlineValue_);
        return readOption(argument);
    }

    bool readOption(const QString& argument) {
        static const std::map<QString, bool Arguments::*> flags = {
            {"json", &Arguments::json},      {"csv", &Arguments::csv},
            {"dry-run", &Arguments::dryRun}, {"git", &Arguments::git},
            {"merge", &Arguments::merge},    {"png", &Arguments::png},
            {"report", &Arguments::report},  {"exit-zero", &Arguments::exitZero},
        };
        static const std::map<QString, OptionReader> withValues = {
            {"results", &ArgumentReader::readResults},    {"jobs", &ArgumentReader::readJobs},
            {"shard", &ArgumentReader::readShard},        {"timeout", &ArgumentReader::readTimeout},
            {"sheet", &ArgumentReader::passWithItsValue}, {"resolution", &ArgumentReader::passWithItsValue},
        };
        if (const auto flag = flags.find(name_); flag != flags.end())
            return readFlag(flag->second);
        if (const auto option = withValues.find(name_); option != withValues.end())
            return (this->*option->second)();
        if (const auto refused = refusedOptions().find(name_); refused != refusedOptions().end())
            return fail("--" + name_.toStdString() + refused->second);
        return passToCompare(argument);
    }

    // The option's value: after '=' or the next argument.
    bool value(QString& into) {
        if (inlineValue_) {
            into = *inlineValue_;
            return true;
        }
        if (next_ >= arguments_.size())
            return fail("--" + name_.toStdString() + " wants a value");
        into = arguments_[next_++];
        return true;
    }

    bool readFlag(bool Arguments::*flag) {
        if (inlineValue_)
            return fail("--" + name_.toStdString() + " takes no value" + ownOutputOfEachPair(name_));
        a_.*flag = true;
        return true;
    }

    bool readResults() {
        QString v;
        if (!value(v))
            return false;
        a_.results = v.toStdString();
        return true;
    }

    bool readJobs() {
        QString v;
        if (!value(v))
            return false;
        if (!parseWhole(v, a_.jobs) || a_.jobs < 1 || a_.jobs > kMaxJobs)
            return fail("--jobs wants a whole number from 1 to " + std::to_string(kMaxJobs) + ", got '" +
                        v.toStdString() + "'");
        return true;
    }

    bool readShard() {
        QString v;
        if (!value(v))
            return false;
        const QStringList parts = v.split('/');
        if (parts.size() != 2 || !parseWhole(parts[0], a_.shardK) || !parseWhole(parts[1], a_.shardN) ||
            a_.shardN < 1 || a_.shardK < 1 || a_.shardK > a_.shardN)
            return fail("--shard wants K/N with 1 <= K <= N, got '" + v.toStdString() + "'");
        a_.sharded = true;
        return true;
    }

    bool readTimeout() {
        QString v;
        if (!value(v))
            return false;
        bool ok = false;
        a_.timeoutSeconds = v.toDouble(&ok);
        if (!ok || !(a_.timeoutSeconds > 0))
            return fail("--timeout wants a number of seconds above 0, got '" + v.toStdString() + "'");
        return true;
    }

    // --sheet and --resolution: compare's, known here so that compare need not be asked.
    bool passWithItsValue() {
        QString v;
        if (!value(v))
            return false;
        a_.passThrough << "--" + name_ << v;
        return true;
    }

    // Every other option is compare's: --dpi, --align and whatever compare takes
    // besides. Whether it takes a value is compare's to say, asked once.
    bool passToCompare(const QString& argument) {
        if (inlineValue_) {
            a_.passThrough << argument;
            return true;
        }
        if (!compare_) {
            compare_ = compareOptions(compareProgram(), why_);
            if (!compare_)
                return false;
        }
        const auto known = compare_->find(name_.toStdString());
        if (known == compare_->end() || name_ == "help" || name_ == "help-all")
            return fail("unknown option '--" + name_.toStdString() + "' (neither batch nor compare has it)");
        a_.passThrough << argument;
        if (!known->second)
            return true;
        QString v;
        if (!value(v))
            return false;
        a_.passThrough << v;
        return true;
    }

    const QStringList& arguments_;
    qsizetype next_ = 1; // the argument read next; the first is the command's name
    Arguments& a_;
    std::string& why_;
    // The option being read: its name and the value after '=', if any.
    QString name_;
    std::optional<QString> inlineValue_;
    std::optional<std::map<std::string, bool>> compare_; // compare's options, once asked
};

bool parseArguments(const QStringList& arguments, Arguments& a, std::string& why) {
    return ArgumentReader(arguments, a, why).read();
}

// ---- the input ----

struct Input {
    BatchList list;
    std::string kind;
    QJsonObject source;
    // git: the repository's top folder and the two commits the drawings come from.
    std::string top, commit1, commit2;
    std::vector<std::string> gitPaths1, gitPaths2; // per item, the path in each revision ("" when absent)
};

bool gitRun(const std::string& top, const QStringList& arguments, ChildResult& r, std::string& why) {
    r = runToEnd("git", arguments, q(top));
    if (!r.whyNot.empty()) {
        why = r.whyNot;
        return false;
    }
    if (r.exit != 0) {
        why = "git " + arguments.join(' ').toStdString() + ": " + firstLine(r.err);
        return false;
    }
    return true;
}

std::string trimmedLine(const std::string& s) {
    std::string t = s;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t;
}

// The repository's top folder around `here` and the commits that `rev1` and `rev2`
// name, into `in`.
bool gitCommits(const std::string& here, const std::string& rev1, const std::string& rev2, Input& in,
                std::string& why) {
    ChildResult r;
    if (!gitRun(here, {"rev-parse", "--show-toplevel"}, r, why)) {
        why = "--git needs a git work tree around the current folder: " + why;
        return false;
    }
    in.top = trimmedLine(r.out);
    for (const auto& [rev, commit] : {std::pair{&rev1, &in.commit1}, std::pair{&rev2, &in.commit2}}) {
        if (!gitRun(here, {"rev-parse", "--verify", "--quiet", q(*rev + "^{commit}")}, r, why)) {
            why = "'" + *rev + "' is not a revision of " + in.top;
            return false;
        }
        *commit = trimmedLine(r.out);
    }
    return true;
}

// A drawing that differs between the two commits, and in which of them it is a file.
struct ChangedDrawing {
    std::string path;
    bool in1 = false, in2 = false;
};

// The drawings of `git diff --raw -z`, sorted by path. Its records are ":MODE1 MODE2
// SHA1 SHA2 STATUS\0PATH\0"; a mode of 100xxx is a file (a link or a submodule is not
// a drawing).
std::vector<ChangedDrawing> changedDrawings(const std::string& out) {
    std::vector<ChangedDrawing> changed;
    for (size_t at = 0; at < out.size();) {
        const size_t headEnd = out.find('\0', at);
        if (headEnd == std::string::npos)
            break;
        const size_t pathEnd = std::min(out.find('\0', headEnd + 1), out.size());
        const std::string head = out.substr(at, headEnd - at);
        const std::string path = out.substr(headEnd + 1, pathEnd - headEnd - 1);
        at = pathEnd + 1;
        if (head.size() < 15 || head[0] != ':' || !comparison::isDrawingFile(path))
            continue;
        const bool file1 = head.compare(1, 3, "100") == 0, file2 = head.compare(8, 3, "100") == 0;
        if (file1 || file2)
            changed.push_back({path, file1, file2});
    }
    std::sort(changed.begin(), changed.end(),
              [](const ChangedDrawing& a, const ChangedDrawing& b) { return a.path < b.path; });
    return changed;
}

// An item per changed drawing: labelled REV:PATH, keyed COMMIT:PATH.
void addGitItems(const std::vector<ChangedDrawing>& changed, const std::string& rev1, const std::string& rev2,
                 Input& in) {
    for (const ChangedDrawing& c : changed) {
        BatchItem item;
        item.item = in.list.items.size() + 1;
        item.derivedFrom = c.path;
        if (c.in1) {
            item.label1 = rev1 + ":" + c.path;
            item.key1 = in.commit1 + ":" + c.path;
        }
        if (c.in2) {
            item.label2 = rev2 + ":" + c.path;
            item.key2 = in.commit2 + ":" + c.path;
        }
        in.gitPaths1.push_back(c.in1 ? c.path : std::string());
        in.gitPaths2.push_back(c.in2 ? c.path : std::string());
        in.list.items.push_back(std::move(item));
    }
}

// The drawings that changed between two commits of the work tree around the current
// folder, limited to `paths` (relative to the current folder, as git takes them).
bool gitInput(const std::string& rev1, const std::string& rev2, const std::vector<std::string>& paths, Input& in,
              std::string& why) {
    const std::string here = QDir::currentPath().toStdString();
    if (!gitCommits(here, rev1, rev2, in, why))
        return false;
    QStringList diff{"diff", "--raw", "-z", "--no-renames", "--no-abbrev", q(in.commit1), q(in.commit2), "--"};
    QJsonArray pathList;
    for (const std::string& p : paths) {
        diff << q(p);
        pathList.append(q(p));
    }
    ChildResult r;
    if (!gitRun(here, diff, r, why))
        return false;
    addGitItems(changedDrawings(r.out), rev1, rev2, in);
    comparison::assignBases(in.list);
    in.kind = "git";
    in.source = QJsonObject{{"repository", q(in.top)},  {"rev1", q(rev1)},          {"rev2", q(rev2)},
                            {"commit1", q(in.commit1)}, {"commit2", q(in.commit2)}, {"paths", pathList}};
    return true;
}

bool readInput(const Arguments& a, const std::string& resultsDir, Input& in, std::string& why) {
    const auto& p = a.positional;
    if (a.git) {
        if (p.size() < 2) {
            why = "--git wants REV1 REV2 [PATH...]";
            return false;
        }
        return gitInput(p[0], p[1], std::vector<std::string>(p.begin() + 2, p.end()), in, why);
    }
    if (p.size() == 1) {
        const std::string list = absolute(q(p[0]));
        if (QFileInfo(q(list)).isDir()) {
            why = list + " is a folder: give two folders, or a CSV list of pairs";
            return false;
        }
        in.list = comparison::readPairList(list);
        in.kind = "csv";
        in.source = QJsonObject{{"list", q(list)}};
        return true;
    }
    if (p.size() == 2) {
        const std::string folder1 = absolute(q(p[0])), folder2 = absolute(q(p[1]));
        for (const std::string* f : {&folder1, &folder2}) {
            if (!QFileInfo(q(*f)).isDir()) {
                why = *f + " is not an existing folder";
                return false;
            }
            // The result sets are BMP files, which a later run would take for drawings.
            if (QFileInfo(q(*f)) == QFileInfo(q(resultsDir))) {
                why = "the results folder " + resultsDir + " is one of the folders compared; give another";
                return false;
            }
        }
        in.list = comparison::pairFolders(folder1, folder2, resultsDir);
        in.kind = "folders";
        in.source = QJsonObject{{"folder1", q(folder1)}, {"folder2", q(folder2)}};
        return true;
    }
    why = p.empty() ? "nothing to compare: give LIST.csv, DIR1 DIR2, or --git REV1 REV2 [PATH...]"
                    : "expected LIST.csv, DIR1 DIR2 or --git REV1 REV2 [PATH...], got " + std::to_string(p.size()) +
                          " arguments";
    return false;
}

// The batch's private folder, removed at the end: the drawings taken out of git, and
// the TEMP of every compare, so that a compare stopped by --timeout leaves no
// renderings behind.
class PrivateFolder {
public:
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder(PrivateFolder&&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    bool make(std::string& why) {
        const std::string parent = host::resultsFolderFromEnvironment(&why);
        if (parent.empty())
            return false;
        std::string pattern = parent + "/tavrello-batch-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            why = "cannot make a folder in " + parent + ": " + std::strerror(errno);
            return false;
        }
        path_ = pattern;
        return true;
    }
    ~PrivateFolder() {
        if (path_.empty())
            return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Takes the shard's drawings out of git (`git show COMMIT:PATH`) into `folder`/1 and
// /2 under their paths, so that each keeps its name and extension. A drawing that
// can't be taken out fails its item alone.
void extractFromGit(const Input& in, const std::string& folder, std::vector<BatchItem*>& items,
                    std::map<size_t, std::string>& failures) {
    for (BatchItem* item : items) {
        for (int which = 1; which <= 2; ++which) {
            const std::string& path = (which == 1 ? in.gitPaths1 : in.gitPaths2)[item->item - 1];
            if (path.empty())
                continue;
            const std::string target = folder + "/" + std::to_string(which) + "/" + path;
            std::error_code ec;
            fs::create_directories(fs::path(target).parent_path(), ec);
            const std::string commit = which == 1 ? in.commit1 : in.commit2;
            const ChildResult r =
                runToEnd("git", {"show", "--no-textconv", q(commit + ":" + path)}, q(in.top), q(target));
            if (!r.whyNot.empty() || r.exit != 0) {
                failures[item->item] = "cannot take " + path + " out of " + commit + ": " +
                                       (r.whyNot.empty() ? firstLine(r.err) : r.whyNot);
                continue;
            }
            (which == 1 ? item->drawing1 : item->drawing2) = target;
            item->bytes += static_cast<uint64_t>(QFileInfo(q(target)).size());
        }
    }
}

// ---- running the pairs ----

bool isUtf8(const std::string& s) {
    return q(s).toStdString() == s;
}

// The progress bar on a terminal: pairs done of all, failures, and the time left,
// estimated from the bytes of the drawings done, since the largest pairs go first.
class ProgressBar {
public:
    ProgressBar(size_t total, uint64_t totalBytes)
        : total_(total), totalBytes_(totalBytes), shown_(::isatty(STDERR_FILENO) == 1) {
        clock_.start();
    }
    void done(uint64_t bytes, bool failed) {
        ++done_;
        doneBytes_ += bytes;
        failed_ += failed ? 1 : 0;
        draw();
    }
    // A line of its own above the bar.
    void say(const std::string& line) {
        if (shown_)
            std::fputs("\r\x1b[K", stderr);
        std::fprintf(stderr, "%s\n", line.c_str());
        draw();
    }
    void draw() {
        if (!shown_)
            return;
        constexpr int kWidth = 24;
        const int filled = total_ ? static_cast<int>(kWidth * done_ / total_) : kWidth;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(kWidth, '.');
        std::string left = "--:--";
        const double elapsed = static_cast<double>(clock_.elapsed()) / 1000.0;
        if (doneBytes_ > 0 && done_ < total_) {
            const double seconds =
                elapsed * static_cast<double>(totalBytes_ - doneBytes_) / static_cast<double>(doneBytes_);
            const long s = std::lround(seconds);
            char text[32];
            std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
            left = text;
        } else if (done_ == total_) {
            left = "0:00";
        }
        std::fprintf(stderr, "\r[%s] %zu/%zu pairs, %zu failed, %s left\x1b[K", bar.c_str(), done_, total_, failed_,
                     left.c_str());
        std::fflush(stderr);
    }
    void finish() const {
        if (shown_)
            std::fputs("\r\x1b[K", stderr);
    }
    double seconds() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

private:
    size_t total_, done_ = 0, failed_ = 0;
    uint64_t totalBytes_, doneBytes_ = 0;
    bool shown_ = false;
    QElapsedTimer clock_;
};

// compare's lines on standard error, without their "tavrello compare: " prefix.
std::string reasonsOf(const std::string& err) {
    std::string out;
    for (const QString& line : q(err).split('\n', Qt::SkipEmptyParts)) {
        QString l = line.trimmed();
        if (l.startsWith("tavrello compare: "))
            l = l.mid(18);
        out += (out.empty() ? "" : "; ") + l.toStdString();
    }
    return out;
}

// A compare that ended with 0 or 1 ran: its pair is the same or differs.
bool ranToItsEnd(int status) {
    return status == statusOf(ExitCode::Ok) || status == statusOf(ExitCode::Different);
}

// What a finished compare's exit code and output say about its pair.
BatchOutcome outcomeOf(int exit, const std::string& out, const std::string& err, const std::string& stopped) {
    BatchOutcome o;
    o.exit = exit;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out), &parseError);
    if (parseError.error == QJsonParseError::NoError && doc.isObject())
        o.compare = doc.object();
    if (!stopped.empty()) {
        o.exit = -1;
        o.error = stopped;
    } else if (o.compare.isEmpty() && ranToItsEnd(exit)) {
        o.exit = -1;
        o.error = "compare printed no summary";
    }
    if (ranToItsEnd(o.exit))
        return o;
    if (o.error.empty()) {
        if (o.compare["reason"].isString())
            o.error = o.compare["reason"].toString().toStdString();
        else if (o.compare["message"].isString())
            o.error = o.compare["message"].toString().toStdString();
        else if (const std::string reasons = reasonsOf(err); !reasons.empty())
            o.error = reasons;
        else
            o.error = "compare ended with exit code " + std::to_string(exit);
    } else if (const std::string reasons = reasonsOf(err); !reasons.empty()) {
        o.error += ": " + reasons;
    }
    return o;
}

struct Running {
    BatchItem* item = nullptr;
    std::unique_ptr<QProcess> process;
    QElapsedTimer clock;
    bool timedOut = false;
};

// SIGINT, SIGTERM and SIGHUP while the pairs run, through a pipe that the event loop
// watches (a signal handler may do little more than write to one); the former
// handlers come back at the end.
class StopSignals {
public:
    StopSignals() {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        writeEnd() = pipe_[1];
        struct sigaction action {};
        action.sa_handler = [](int signal) {
            const auto byte = static_cast<unsigned char>(signal);
            [[maybe_unused]] const ssize_t n = ::write(writeEnd(), &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &former_[i]);
        notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals(StopSignals&&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    StopSignals& operator=(StopSignals&&) = delete;
    ~StopSignals() {
        if (!notifier_)
            return;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &former_[i], nullptr);
        writeEnd() = -1;
        notifier_.reset();
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    QSocketNotifier* notifier() const { return notifier_.get(); }
    // The signal that came, or 0.
    int take() {
        unsigned char byte = 0;
        return ::read(pipe_[0], &byte, 1) == 1 ? byte : 0;
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static int& writeEnd() {
        static int fd = -1;
        return fd;
    }
    int pipe_[2] = {-1, -1};
    struct sigaction former_[std::size(kSignals)]{};
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Runs the pairs `jobs` at a time, largest first; every pair's outcome lands in
// `outcomes` by item.
class PairRunner {
public:
    PairRunner(std::string program, const Arguments& a, std::string resultsDir, int jobs, const std::string& temp)
        : program_(std::move(program)), passThrough_(a.passThrough), results_(std::move(resultsDir)), jobs_(jobs),
          timeout_(a.timeoutSeconds), png_(a.png), report_(a.report) {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("TEMP", q(temp));
    }

    void run(std::vector<BatchItem*> pairs, std::map<size_t, BatchOutcome>& outcomes, ProgressBar& progress) {
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const BatchItem* a, const BatchItem* b) { return a->bytes > b->bytes; });
        queue_.assign(pairs.begin(), pairs.end());
        outcomes_ = &outcomes;
        progress_ = &progress;
        QTimer tick;
        tick.setInterval(500);
        QObject::connect(&tick, &QTimer::timeout, [this] { progress_->draw(); });
        tick.start();
        StopSignals stopSignals;
        if (stopSignals.notifier())
            QObject::connect(stopSignals.notifier(), &QSocketNotifier::activated, [this, &stopSignals] {
                if (const int signal = stopSignals.take())
                    stopAll(signal);
            });
        progress.draw();
        fill();
        if (!running_.empty())
            loop_.exec();
    }

    int stoppedBy() const { return stoppedBy_; }

private:
    void fill() {
        while (!stoppedBy_ && static_cast<int>(running_.size()) < jobs_ && !queue_.empty()) {
            BatchItem* item = queue_.front();
            queue_.pop_front();
            start(item);
        }
        if (running_.empty() && queue_.empty())
            loop_.quit();
    }

    void start(BatchItem* item) {
        const std::string base = results_ + "/" + item->base;
        for (const std::string* path : {&std::as_const(item->drawing1), &std::as_const(item->drawing2), &base})
            if (!isUtf8(*path)) {
                // The arguments of a child pass through Qt's strings, which hold text.
                finishItem(item, {statusOf(ExitCode::Error),
                                  "the path " + q(*path).toStdString() +
                                      " is not UTF-8 text, which batch can't hand to compare; rename it",
                                  {}});
                return;
            }
        std::error_code ec;
        fs::create_directories(fs::path(base).parent_path(), ec);
        if (ec) {
            finishItem(item, {statusOf(ExitCode::Error),
                              "cannot make the folder " + fs::path(base).parent_path().string() + ": " + ec.message(),
                              {}});
            return;
        }
        auto r = std::make_unique<Running>();
        r->item = item;
        r->process = std::make_unique<QProcess>();
        QProcess* p = r->process.get();
        p->setProcessEnvironment(environment_);
        QStringList arguments{"compare", q(item->drawing1), q(item->drawing2), "--results", q(base), "--json"};
        if (png_)
            arguments << "--png" << q(base + ".png");
        if (report_)
            arguments << "--report" << q(base + ".pdf");
        arguments << passThrough_;
        QObject::connect(p, &QProcess::finished, [this, p](int, QProcess::ExitStatus) { ended(p); });
        QObject::connect(p, &QProcess::errorOccurred, [this, p](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                ended(p);
        });
        if (timeout_ > 0) {
            // Owned by the process, so it goes with it.
            auto* timer = new QTimer(p);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, [this, p] {
                for (const auto& running : running_)
                    if (running->process.get() == p) {
                        running->timedOut = true;
                        stop(p);
                    }
            });
            timer->start(static_cast<int>(std::min(timeout_ * 1000.0, 2e9)));
        }
        r->clock.start();
        running_.push_back(std::move(r));
        p->start(q(program_), arguments);
    }

    // SIGTERM lets compare remove its renderings and partial files; one that does not
    // end in a few seconds is killed.
    static void stop(QProcess* p) {
        p->terminate();
        // Owned by the process, so it goes with it (QTimer::singleShot with a functor
        // reads as a leak to the analyzer of scripts/check-tidy).
        auto* grace = new QTimer(p);
        grace->setSingleShot(true);
        QObject::connect(grace, &QTimer::timeout, p, &QProcess::kill);
        grace->start(kGraceMs);
    }

    // On SIGINT, SIGTERM or SIGHUP: no further pair starts, the running ones are
    // stopped, and every pair not compared is a failure that says so.
    void stopAll(int signal) {
        if (stoppedBy_)
            return;
        stoppedBy_ = signal;
        progress_->say(std::string("tavrello batch: stopping (") + strsignal(signal) + "); " +
                       std::to_string(queue_.size()) + " pairs not started");
        std::deque<BatchItem*> notStarted;
        notStarted.swap(queue_);
        // Named in the summary, not one line each here.
        for (BatchItem* item : notStarted) {
            (*outcomes_)[item->item] = {statusOf(ExitCode::Error), "not compared: the batch was stopped", {}};
            progress_->done(item->bytes, true);
        }
        for (const auto& r : running_)
            stop(r->process.get());
        if (running_.empty())
            loop_.quit();
    }

    void ended(QProcess* p) {
        const auto at = std::find_if(running_.begin(), running_.end(),
                                     [p](const std::unique_ptr<Running>& r) { return r->process.get() == p; });
        if (at == running_.end())
            return;
        std::unique_ptr<Running> r = std::move(*at);
        running_.erase(at);
        std::string stopped;
        if (stoppedBy_)
            stopped = "stopped with the batch";
        else if (r->timedOut)
            stopped = "compare took longer than " + QString::number(timeout_).toStdString() + " s and was stopped";
        else if (p->error() == QProcess::FailedToStart)
            stopped = "cannot run " + program_ + ": " + p->errorString().toStdString();
        else if (p->exitStatus() != QProcess::NormalExit)
            stopped = "compare crashed";
        const int exit = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        BatchOutcome o =
            outcomeOf(exit, p->readAllStandardOutput().toStdString(), p->readAllStandardError().toStdString(), stopped);
        o.seconds = static_cast<double>(r->clock.elapsed()) / 1000.0;
        // The process object is deleted later: this runs inside its own signal.
        r->process.release()->deleteLater();
        finishItem(r->item, std::move(o));
    }

    void finishItem(BatchItem* item, BatchOutcome o) {
        const bool failed = !ranToItsEnd(o.exit);
        progress_->done(item->bytes, failed);
        if (failed)
            progress_->say("tavrello batch: " + item->base + ": " + o.error);
        (*outcomes_)[item->item] = std::move(o);
        fill();
    }

    std::string program_;
    QStringList passThrough_;
    std::string results_;
    int jobs_;
    double timeout_;    // seconds; 0: none
    int stoppedBy_ = 0; // the signal that stopped the batch
    bool png_, report_;
    QProcessEnvironment environment_;
    std::deque<BatchItem*> queue_;
    std::vector<std::unique_ptr<Running>> running_;
    std::map<size_t, BatchOutcome>* outcomes_ = nullptr;
    ProgressBar* progress_ = nullptr;
    QEventLoop loop_;
};

// ---- the outputs ----

std::string hostName() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

bool writeSummary(const std::string& path, const QJsonObject& summary, std::string& why) {
    try {
        writeJsonFile(path, summary);
    } catch (const automation::AutomationError& e) {
        why = "cannot write the summary " + path + ": " + e.what();
        return false;
    }
    return true;
}

void printSummary(const QJsonObject& summary, const Arguments& a, const std::string& trailer) {
    if (a.json) {
        printJson(summary);
    } else if (a.csv) {
        std::fputs(comparison::batchCsv(summary).c_str(), stdout);
    } else {
        std::fputs(comparison::batchText(summary).c_str(), stdout);
        std::fputs(trailer.c_str(), stdout);
    }
    std::fflush(stdout);
}

// The summary's exit code; --exit-zero makes differences 0, failures stay 2.
ExitCode exitCode(const QJsonObject& summary, const Arguments& a) {
    const ExitCode exit = exitCodeOf(summary["exit"].toInt());
    return a.exitZero && exit == ExitCode::Different ? ExitCode::Ok : exit;
}

ExitCode merge(const Arguments& a) {
    if (a.positional.empty())
        return fail("--merge wants the shards' results folders (or their batch.json files)");
    if (a.sharded || a.git || a.dryRun || !a.passThrough.isEmpty())
        return fail("--merge takes the folders to merge, --results, --json and --csv only");
    std::vector<QJsonObject> parts;
    std::vector<std::string> names;
    for (const std::string& p : a.positional) {
        std::string why;
        // The joined summary would replace a shard's own.
        if (a.results && QFileInfo(q(absolute(q(p)))) == QFileInfo(q(absolute(q(*a.results)))))
            return fail("--results " + *a.results + " is one of the folders merged; give another");
        const auto summary = comparison::readBatchSummary(absolute(q(p)), why);
        if (!summary)
            return fail(why);
        parts.push_back(*summary);
        names.push_back(p);
    }
    std::vector<std::string> errors;
    const QJsonObject merged = comparison::mergeBatchSummaries(parts, names, errors);
    // The text summary lists them itself.
    if (a.json || a.csv)
        for (const std::string& e : errors)
            std::fprintf(stderr, "tavrello batch: %s\n", e.c_str());
    std::string trailer;
    if (a.results) {
        const std::string dir = absolute(q(*a.results));
        std::string why;
        if (!QDir().mkpath(q(dir)))
            return fail("cannot make the folder " + dir);
        if (!writeSummary(dir + "/batch.json", merged, why))
            return fail(why);
        trailer = "summary: " + dir + "/batch.json\n";
    }
    printSummary(merged, a, trailer);
    return exitCode(merged, a);
}

void printDryRun(const std::vector<BatchItem*>& items) {
    for (const BatchItem* item : items)
        std::printf("%zu\t%s\t%s\t%s\n", item->item, item->base.c_str(), item->label1.c_str(), item->label2.c_str());
}

// The help, laid out by Qt's parser as every command's is (the manual page and the
// completion are made from it); the arguments themselves are read by parseArguments,
// since compare's options pass through unknown to this parser.
QString helpText() {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Compares many drawing pairs, each with 'tavrello compare --json' in a process of its\n"
        "own, several at once, the largest first. The pairs: the rows drawing1,drawing2[,base]\n"
        "of a CSV file (paths relative to its folder), the drawings of two folders paired by\n"
        "relative path, or, with --git, the drawings that changed between two revisions of\n"
        "the git work tree around the current folder. A pair with base B writes DIR/B.* as\n"
        "'tavrello compare --results DIR/B' does; without a base, DIR/<the relative path of\n"
        "drawing 1 without its extension>. The summary, one row per pair and sheet pair,\n"
        "goes to DIR/batch.json. --sheet, --resolution, --dpi, --align, --tolerance,\n"
        "--ignore and every other option of 'tavrello compare' go to each pair's compare.\n\n"
        "Exit codes: 0 no pair differs, 1 a pair differs (a drawing in one input only and a\n"
        "sheet in one drawing only count as differences), 2 a pair failed (the others still\n"
        "run), bad arguments or a bad row of the list, or a shard missing from a merge.");
    parser.addHelpOption();
    parser.addPositionalArgument("INPUT",
                                 "LIST.csv; or DIR1 DIR2; with --git, REV1 REV2 [PATH...], the paths to look at; "
                                 "with --merge, the results folders (or batch.json files) of the shards.",
                                 "INPUT...");
    parser.addOptions({
        {"results",
         "The folder of the result sets and of batch.json, made when missing (for --merge: "
         "where the joined batch.json goes).",
         "DIR"},
        {"jobs", "Pairs compared at once, 1 to 1024 (default: the cores this process may run on).", "N"},
        {"shard", "Take only item i of the input order where ((i - 1) mod N) + 1 = K.", "K/N"},
        {"git", "Compare the drawings that changed between the revisions REV1 and REV2."},
        {"merge", "Join the summaries of the shards of one list."},
        {"json", "Print the summary as one JSON object, as DIR/batch.json holds it."},
        {"csv", "Print the rows of the summary as CSV."},
        {"png", "Each pair also writes DIR/<base>.png (compare's --png)."},
        {"report", "Each pair also writes DIR/<base>.pdf (compare's --report)."},
        {"exit-zero", "Exit 0 also when pairs differ; a failure still exits 2."},
        {"timeout", "Stop a pair's compare after this many seconds; the pair fails.", "seconds"},
        {"dry-run", "Print the items this run would take (item, base, drawings) and end."},
    });
    return parser.helpText();
}

// Reports the list's bad rows, each with its line: nothing runs then.
ExitCode reportListErrors(const Input& in) {
    const std::string list = in.kind == "csv" ? in.source["list"].toString().toStdString() : std::string();
    for (const comparison::BatchListError& e : in.list.errors) {
        std::string where = list;
        if (e.line)
            where += " line " + std::to_string(e.line);
        fail(where.empty() ? e.message : where + ": " + e.message);
    }
    return ExitCode::Error;
}

// What a run of the shard's items did.
struct ShardRun {
    std::map<size_t, BatchOutcome> outcomes;
    int jobs = 1;
    double seconds = 0;
};

// Compares the shard's pairs (after taking them out of git when the input is git);
// an item with one drawing is a difference without a compare.
bool runShard(const Arguments& a, const Input& in, const std::vector<BatchItem*>& mine, const std::string& resultsDir,
              ShardRun& run, std::string& why) {
    const std::string program = compareProgram();
    if (program.empty()) {
        why = std::string("cannot tell the folder of this program: ") + std::strerror(errno);
        return false;
    }
    PrivateFolder work;
    if (!work.make(why))
        return false;
    const std::string temp = work.path() + "/temp";
    if (!QDir().mkpath(q(temp))) {
        why = "cannot make the folder " + temp;
        return false;
    }
    std::vector<BatchItem*> items = mine;
    if (in.kind == "git") {
        std::map<size_t, std::string> failures;
        extractFromGit(in, work.path() + "/git", items, failures);
        for (const auto& [item, reason] : failures)
            run.outcomes[item] = {statusOf(ExitCode::Error), reason, {}};
    }
    std::vector<BatchItem*> toRun;
    uint64_t totalBytes = 0;
    for (BatchItem* item : items) {
        if (run.outcomes.contains(item->item))
            continue;
        if (!item->paired()) {
            run.outcomes[item->item] = {statusOf(ExitCode::Different), {}, {}};
            continue;
        }
        toRun.push_back(item);
        totalBytes += item->bytes;
    }
    run.jobs = std::max(1, std::min(a.jobs > 0 ? a.jobs : usableCores(), static_cast<int>(toRun.size())));
    ProgressBar progress(toRun.size(), totalBytes);
    PairRunner(program, a, resultsDir, run.jobs, temp).run(toRun, run.outcomes, progress);
    progress.finish();
    run.seconds = progress.seconds();
    return true;
}

QJsonObject shardSummary(const Arguments& a, const Input& in, const std::vector<BatchItem*>& mine,
                         const std::string& resultsDir, ShardRun& run) {
    QJsonArray rows;
    for (const BatchItem* item : mine)
        for (const auto& row : comparison::batchRows(*item, run.outcomes[item->item]))
            rows.append(row);
    const QJsonArray shards{QJsonObject{{"shard", a.shardK},
                                        {"of", a.shardN},
                                        {"results", q(resultsDir)},
                                        {"host", q(hostName())},
                                        {"jobs", run.jobs},
                                        {"seconds", std::round(run.seconds * 100) / 100}}};
    const QJsonObject input =
        comparison::batchInput(in.kind, in.source, in.list.items.size(), comparison::fingerprint(in.list.items));
    return comparison::batchSummary(input, shards, rows);
}

ExitCode batch(const QStringList& arguments) {
    Arguments a;
    std::string why;
    if (!parseArguments(arguments, a, why))
        return fail(why);
    if (a.help) {
        std::fputs(qPrintable(helpText()), stdout);
        return ExitCode::Ok;
    }
    if (a.json && a.csv)
        return fail("--json and --csv both print the summary; choose one");
    if (a.merge)
        return merge(a);
    if (!a.results || a.results->empty())
        return fail("no results folder named: give --results DIR");
    const std::string resultsDir = absolute(q(*a.results));

    Input in;
    if (!readInput(a, resultsDir, in, why))
        return fail(why);
    if (!in.list.errors.empty())
        return reportListErrors(in);
    std::vector<BatchItem*> mine;
    for (BatchItem& item : in.list.items)
        if (comparison::inShard(item.item, a.shardK, a.shardN))
            mine.push_back(&item);
    if (a.dryRun) {
        printDryRun(mine);
        return ExitCode::Ok;
    }

    if (!QDir().mkpath(q(resultsDir)))
        return fail("cannot make the results folder " + resultsDir);
    ShardRun run;
    if (!runShard(a, in, mine, resultsDir, run, why))
        return fail(why);
    const QJsonObject summary = shardSummary(a, in, mine, resultsDir, run);

    const std::string summaryPath = resultsDir + "/batch.json";
    const bool written = writeSummary(summaryPath, summary, why);
    char trailer[128];
    std::snprintf(trailer, sizeof trailer, " in %.1f s with %d %s\n", run.seconds, run.jobs,
                  run.jobs == 1 ? "job" : "jobs");
    printSummary(summary, a,
                 (a.sharded ? "shard " + std::to_string(a.shardK) + " of " + std::to_string(a.shardN) + ": " : "") +
                     "compared" + trailer + (written ? "summary: " + summaryPath + "\n" : ""));
    if (!written)
        return fail(why);
    return exitCode(summary, a);
}

const CommandRegistration registered("batch", batch);

} // namespace

} // namespace app
