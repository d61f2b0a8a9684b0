// `tavrello-docs man|completion TAVRELLO OUT [NAME=VALUE...]`: the manual page
// tavrello(1) and the bash completion, made at build time from the command table and
// from what each command's --help says, so that neither can fall behind the program.
// Not installed; the build runs it on the programs it has just built.

#include "CommandTable.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// One row under "Options:". The names keep their dashes, and the value is stored without its angle
// brackets, which is the form valueKind() judges.
struct HelpOption {
    QStringList names; // "-o", "--output"
    QString value;     // "OUT", empty for a switch
    QString text;
};

struct HelpArgument {
    QString name;
    QString text;
};

// One command's --help, as Qt's parser lays it out: the usage line, the description,
// "Options:" and "Arguments:" in two columns.
struct CommandHelp {
    // Points at the entry given to parseHelp(), not at a copy, so that entry must outlive this
    // object. run() passes elements of app::kCommands.
    const app::CommandInfo* command = nullptr;
    QString usageTail;                   // what follows "Usage: tavrello NAME "
    std::vector<QStringList> paragraphs; // of the description, line by line
    std::vector<HelpOption> options;
    std::vector<HelpArgument> arguments;
};

// main() turns this exception into one line on stderr and exit code 1, so a failure anywhere below
// stops the generation.
[[noreturn]] void fail(const QString& why) {
    throw std::runtime_error(why.toStdString());
}

// Runs the built program once for one command and returns what it prints. A command whose help
// can't be had is an error, not a gap in the page.
QString helpOf(const QString& tavrello, const char* command, const QString& configFolder) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display, no user settings and no translation at build time.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", configFolder);
    // LC_ALL outranks LC_MESSAGES and LANG. parseHelp() looks for the English words "Usage:",
    // "Options:" and "Arguments:", and the output is decoded as UTF-8.
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(tavrello, {QString::fromLatin1(command), "--help"});
    // waitForFinished() is also false when the program could not be started. The exit status is
    // tested before the exit code because the code means something only after a normal exit. After
    // a minute the wait is given up, and QProcess's destructor ends the child.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("'%1 %2 --help' failed: %3")
                 .arg(tavrello, command, QString::fromUtf8(p.readAllStandardError())));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Splits "  --size <WxH>     The picture's size" into its two columns.
void addOptionLine(CommandHelp& help, const QString& line) {
    // The left column ends at the first run of two or more spaces, so single spaces inside it
    // survive: "  -o, --output <OUT>  The file" gives "-o, --output <OUT>" and "The file". The
    // second column may be missing.
    static const QRegularExpression entry(QStringLiteral("^  (\\S.*?)(?:\\s{2,}(.*))?$"));
    const auto m = entry.match(line);
    QString left = m.captured(1);
    HelpOption option;
    static const QRegularExpression value(QStringLiteral(" <([^>]+)>$"));
    if (const auto v = value.match(left); v.hasMatch()) {
        option.value = v.captured(1);
        // Cuts off the value with the space before it. For "-o, --output <OUT>" that is six
        // characters, leaving "-o, --output" to be split into two names.
        left.chop(v.capturedLength());
    }
    option.names = left.split(QStringLiteral(", "));
    option.text = m.captured(2);
    help.options.push_back(option);
}

void addArgumentLine(CommandHelp& help, const QString& line) {
    // An argument's name is taken as one word without spaces, so there is no value part to
    // separate as there is for options.
    static const QRegularExpression entry(QStringLiteral("^  (\\S+)(?:\\s{2,}(.*))?$"));
    const auto m = entry.match(line);
    help.arguments.push_back({m.captured(1), m.captured(2)});
}

// Reads the text from top to bottom and switches part at the two headings. Until the first
// heading, lines belong to the description; after it, they are rows or continuations of rows.
CommandHelp parseHelp(const app::CommandInfo& command, const QString& text) {
    CommandHelp help;
    help.command = &command;
    QStringList lines = text.split('\n');
    const QString usage = QStringLiteral("Usage: tavrello %1 ").arg(command.name);
    // A guard on the layout the rest relies on. If the usage line took another form, the build
    // would stop here and not produce a page from misread text.
    if (lines.isEmpty() || !lines[0].startsWith(usage))
        fail(QStringLiteral("the help of '%1' does not begin with '%2'").arg(command.name, usage));
    help.usageTail = lines[0].mid(usage.size());
    enum { Description, Options, Arguments } part = Description;
    // The loop appends to back(), so one paragraph must exist before it starts. Several blank
    // lines in a row leave empty paragraphs, which are erased after the loop.
    help.paragraphs.emplace_back();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line == QLatin1String("Options:")) {
            part = Options;
        } else if (line == QLatin1String("Arguments:")) {
            part = Arguments;
        } else if (part == Description) {
            if (line.trimmed().isEmpty())
                help.paragraphs.emplace_back();
            else
                help.paragraphs.back() << line;
        } else if (line.trimmed().isEmpty()) {
            continue;
        } else if (!line.startsWith(QLatin1String("   "))) {
            // A new row is indented by two spaces. Three or more mean text wrapped into the right
            // column, which belongs to the row before it.
            part == Options ? addOptionLine(help, line) : addArgumentLine(help, line);
        } else {
            // A wrapped line of the right column.
            QString& into = part == Options ? help.options.back().text : help.arguments.back().text;
            // Joined with one space, so that the text stays a single line for roff(). There must
            // already be a row in this part, since back() is what gets extended.
            into += ' ' + line.trimmed();
        }
    }
    std::erase_if(help.paragraphs, [](const QStringList& p) { return p.isEmpty(); });
    // The programs answer -h and --help; Qt's --help-all is not one of their options.
    std::erase_if(help.options, [](const HelpOption& o) { return o.names.contains("--help-all"); });
    return help;
}

// ---- the manual page

// Text for roff: backslashes escaped, options written with real minus signs, and no
// line that roff would take for a request.
QString roff(QString text) {
    // This has to be the first step. The later ones insert backslashes of their own, which would
    // be escaped too if this ran after them.
    text.replace('\\', QStringLiteral("\\e"));
    // Matches one or two dashes at the start or after a space, bracket or quote, and before a
    // letter or digit. "--json" is changed, while the hyphen in "24-bit" follows a digit and stays
    // a hyphen.
    static const QRegularExpression option(QStringLiteral("(^|[\\s(\\[\"'])(-{1,2})(?=[A-Za-z0-9])"));
    QString out;
    qsizetype at = 0;
    // Copies the text up to the dashes, then writes their escaped form. In "use --json" it copies
    // "use ", adds two escaped dashes and goes on at 6, the "j"; the rest is added after the loop.
    for (auto it = option.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart(2) - at);
        out += QString(m.capturedLength(2) == 2 ? "\\-\\-" : "\\-");
        at = m.capturedEnd(2);
    }
    out += text.mid(at);
    // Dashes inside an option's name ("--no-dialogs") are minus signs as well.
    static const QRegularExpression inner(QStringLiteral("(\\\\-[A-Za-z0-9]+)-(?=[A-Za-z0-9])"));
    // One pass changes one dash of a name, because the next match needs the escaped dash this pass
    // writes. "--no-dialogs-now" takes two passes. Each pass uses up a plain dash, so the loop
    // ends.
    while (out.contains(inner))
        out.replace(inner, QStringLiteral("\\1\\-"));
    // roff reads a line beginning with a full stop or an apostrophe as a request; the zero-width
    // "\&" in front prevents that. Only the start of the text is checked, so callers pass one line
    // at a time and add the line break themselves.
    if (out.startsWith('.') || out.startsWith('\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// The table's summaries are expected without a closing full stop, as one is added here: "compare
// two files" becomes "Compare two files."
QString sentence(const char* summary) {
    QString s = QString::fromUtf8(summary);
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s + '.';
}

// Fixed text around two loops over the commands, one for the synopsis and one for the details. The
// paths must hold programs, modules, data, dbus and doc; a missing one ends the run with its name
// in the message.
QString manPage(const std::vector<CommandHelp>& commands, const std::map<QString, QString>& paths) {
    auto path = [&](const char* name) {
        const auto it = paths.find(QString::fromLatin1(name));
        if (it == paths.end())
            fail(QStringLiteral("no %1=... given for the manual page").arg(name));
        return roff(it->second);
    };
    QString m;
    m += ".\\\" Made by tavrello-docs from the command table (app/CommandTable.h) and each\n"
         ".\\\" command's --help; edit those, not this file.\n";
    m += QStringLiteral(".TH TAVRELLO 1 \"\" \"tavrello %1\" \"User Commands\"\n").arg(TAVRELLO_VERSION);
    m += ".SH NAME\ntavrello \\- compare two revisions of a drawing by their pictures\n";
    m += ".SH SYNOPSIS\n.B tavrello\n.RI [ COMMAND \" [\" ARGUMENTS ]]\n";
    for (const CommandHelp& c : commands)
        m += QStringLiteral(".br\n.B tavrello %1\n%2\n").arg(roff(c.command->name), roff(c.usageTail));
    m += ".SH DESCRIPTION\n"
         "Tavrello compares two revisions of a drawing by their pictures. It renders a sheet of\n"
         "each drawing (PDF, SVG, DXF, PNG, JPEG, TIFF, BMP, GIF) to a bitmap, compares the two\n"
         "pixel by pixel against a white background, and paints additions (green) and removals\n"
         "(blue) on a white difference image. The result set is three BMP files, which the\n"
         "viewer shows in three panes that zoom and scroll together.\n"
         ".PP\n"
         "Without a command, \\fBtavrello\\fR opens the viewer window.\n"
         "\\fBtavrello \\-\\-help\\fR lists the commands, \\fBtavrello \\fICOMMAND\\fB \\-\\-help\\fR\n"
         "describes one, and \\fBtavrello \\-\\-version\\fR prints the version and the licence.\n";
    m += ".SH COMMANDS\n";
    for (const CommandHelp& c : commands) {
        m += QStringLiteral(".SS \"tavrello %1 %2\"\n").arg(roff(c.command->name), roff(c.usageTail));
        m += roff(sentence(c.command->summary)) + '\n';
        for (const QStringList& paragraph : c.paragraphs) {
            m += ".PP\n";
            // Each line gets its own call, so that each one's beginning is guarded. roff fills the
            // lines into a paragraph again, so the breaks of the help text don't show.
            for (const QString& line : paragraph)
                m += roff(line.trimmed()) + '\n';
        }
        for (const HelpOption& o : c.options) {
            // .TP takes the next line as the tag and what follows as its indented body. Names and
            // value must therefore share one line, with the line break placed before the text.
            m += ".TP\n";
            // The font escapes are added outside roff(), which would otherwise escape their
            // backslashes and print them as text.
            QStringList names;
            for (const QString& n : o.names)
                names << "\\fB" + roff(n) + "\\fR";
            m += names.join(", ");
            if (!o.value.isEmpty())
                m += " \\fI" + roff(o.value) + "\\fR";
            m += '\n' + roff(o.text) + '\n';
        }
        for (const HelpArgument& a : c.arguments)
            m += ".TP\n\\fI" + roff(a.name) + "\\fR\n" + roff(a.text) + '\n';
    }
    m += ".SH FILES\n"
         ".TP\n"
         "\\fIBASE\\fB.Original.BMP\\fR, \\fIBASE\\fB.Revised.BMP\\fR, \\fIBASE\\fB.Compare.BMP\\fR\n"
         "A result set: drawing 1, drawing 2 and the difference image, as 24-bit BMP files.\n"
         ".TP\n"
         ".I $XDG_CONFIG_HOME/Tavrello/Tavrello.ini\n"
         "The viewer's options (\\fI~/.config\\fR when XDG_CONFIG_HOME is not set).\n"
         ".TP\n";
    // The .TP written just before takes a single line as its tag, so both program paths stand on
    // this one.
    m += "\\fI" + path("programs") + R"(/tavrello\-draw\fR, \fI)" + path("programs") +
         "/tavrello\\-app\\fR\n"
         "The programs \\fBtavrello\\fR hands each command to: the commands without windows,\n"
         "and those with windows or the bus. Called by their own names they run the same\n"
         "commands.\n"
         ".TP\n.I " +
         path("modules") +
         "/\n"
         "The format modules that read PDF, SVG and raster drawings, loaded when the first\n"
         "such drawing opens.\n"
         ".TP\n.I " +
         path("data") +
         "/lang/\n"
         "The string tables, one folder per language.\n"
         ".TP\n"
         ".I $XDG_DATA_HOME/dbus\\-1/services/org.tavrello.Tavrello.service\n"
         "Written by \\fBtavrello register\\fR; an installed package has its own in\n"
         ".IR " +
         path("dbus") + " .\n";
    m += ".SH ENVIRONMENT\n"
         ".TP\n"
         ".BR LC_ALL \", \" LC_MESSAGES \", \" LANG\n"
         "The first that is set and not empty chooses the language of the texts and of Qt's\n"
         "own dialogs (de_DE.UTF\\-8: German).\n"
         ".TP\n"
         ".BR TEMP \", \" TMPDIR\n"
         "The folder for temporary renderings: TEMP when set and not empty, else TMPDIR, else\n"
         "a private folder \\fI/tmp/tavrello\\-UID\\fR.\n"
         ".TP\n"
         ".B QT_QPA_PLATFORM\n"
         "\\fBoffscreen\\fR runs the viewer and its dialogs without a display.\n"
         ".SH EXIT STATUS\n"
         "Each command lists its exit codes above. In short: 0 success (no differences),\n"
         "1 differences found (compare, diff\\-bitmaps), 2 bad arguments or a file that can't be\n"
         "read, 3 a result file that was not written.\n"
         ".SH SEE ALSO\n"
         ".BR gdbus (1);\n"
         "the documentation in \\fI" +
         path("doc") +
         "/\\fR.\n"
         ".SH COPYRIGHT\n"
         "Tavrello is free software under the GNU General Public License, version 2 or (at your\n"
         "option) any later version (GPL\\-2.0\\-or\\-later). There is NO WARRANTY.\n";
    return m;
}

// ---- the bash completion

QString shellWords(const QStringList& words) {
    // Nothing inside the words is escaped. They must be free of spaces and of characters the shell
    // still interprets between double quotes, such as "$" and the double quote itself.
    return '"' + words.join(' ') + '"';
}

// What an option's value offers: the words of a choice ("1..8|stored" is 1 to 8 and
// "stored"), nothing for a size, a count, a name, a sheet or a word ("milliseconds"),
// and files for the rest, which name a file or a folder (BASE, DIR, OUT, FILE.png).
enum class ValueKind { Choice, Free, File };

// The list is filled along the way, even when the result is not Choice: "FILE|stored" leaves
// "stored" in it and returns File. Callers may use it for Choice only.
ValueKind valueKind(const QString& value, QStringList* choices) {
    static const QRegularExpression range(QStringLiteral("^(\\d+)\\.\\.(\\d+)$"));
    static const QRegularExpression word(QStringLiteral("^[a-z][a-z-]*$"));
    const QStringList alternatives = value.split('|');
    bool allChoices = true;
    for (const QString& a : alternatives) {
        if (const auto r = range.match(a); r.hasMatch()) {
            // Both ends are included, so "1..8|stored" yields nine words. A plain word counts as a
            // choice only beside another alternative; alone, as in "milliseconds", it describes
            // the value and is no word to type.
            for (int n = r.captured(1).toInt(); n <= r.captured(2).toInt(); ++n)
                *choices << QString::number(n);
        } else if (alternatives.size() > 1 && word.match(a).hasMatch()) {
            *choices << a;
        } else {
            allChoices = false;
        }
    }
    if (allChoices)
        return ValueKind::Choice;
    // Tested against the whole value, not its alternatives. "N" or "milliseconds" matches and is
    // Free, while "OUT" matches nothing here and so completes as a file.
    static const QRegularExpression free(QStringLiteral("^(WxH|N|NAME|SPEC|[a-z ]+)$"));
    return free.match(value).hasMatch() ? ValueKind::Free : ValueKind::File;
}

QString completion(const std::vector<CommandHelp>& commands) {
    QStringList names;
    for (const CommandHelp& c : commands)
        names << c.command->name;
    QString s;
    // The script relies on the bash-completion helpers _init_completion and _filedir. The first
    // word after the program completes to a command name, --help or --version; later words are
    // handled in the branch of the command in words[1].
    s += "# bash completion for tavrello; made by tavrello-docs from each command's --help.\n"
         "_tavrello() {\n"
         "    local cur prev words cword\n"
         "    _init_completion || return\n"
         "    if ((cword == 1)); then\n"
         "        COMPREPLY=($(compgen -W " +
         shellWords(names + QStringList{"--help", "--version"}) +
         " -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    local options\n"
         "    case ${words[1]} in\n";
    for (const CommandHelp& c : commands) {
        QStringList all, files, free;
        QString choiceCases;
        for (const HelpOption& o : c.options) {
            // Options with a value are listed here as well, since their names must complete like
            // those of switches. What follows them is sorted out below.
            all << o.names;
            if (o.value.isEmpty())
                continue;
            QStringList choices;
            switch (valueKind(o.value, &choices)) {
            case ValueKind::Choice:
                // Joined by "|", the names form one shell pattern, such as "-o|--output". Each
                // choice option needs a branch of its own because its words differ; the Free and
                // File options share one branch each.
                choiceCases += "        " + o.names.join('|') + ")\n            COMPREPLY=($(compgen -W " +
                               shellWords(choices) + " -- \"$cur\"))\n            return\n            ;;\n";
                break;
            case ValueKind::Free:
                free << o.names;
                break;
            case ValueKind::File:
                files << o.names;
                break;
            }
        }
        s += QStringLiteral("    %1)\n        options=%2\n").arg(c.command->name, shellWords(all));
        if (!choiceCases.isEmpty() || !files.isEmpty() || !free.isEmpty()) {
            s += "        case $prev in\n" + choiceCases;
            // This branch returns without offering words. Without it, the word after a size or a
            // count would run on to the end of the function and be completed as a file name.
            if (!free.isEmpty())
                s += "        " + free.join('|') + ")\n            return\n            ;;\n";
            if (!files.isEmpty())
                s += "        " + files.join('|') + ")\n            _filedir\n            return\n            ;;\n";
            s += "        esac\n";
        }
        s += "        ;;\n";
    }
    // An unknown command gets no completions. For a known one, a word starting with a dash
    // completes to its options and other words to files.
    s += "    *) return ;;\n"
         "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "    else\n"
         "        _filedir\n"
         "    fi\n"
         "} &&\n"
         "    complete -F _tavrello tavrello\n";
    return s;
}

// Collects the help of each command first and then builds the one text asked for. Wrong usage
// returns 2 here, while later failures are thrown and become 1 in main().
int run(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: tavrello-docs man|completion TAVRELLO OUT [NAME=VALUE...]\n");
        return 2;
    }
    const QString what = QString::fromLocal8Bit(argv[1]);
    const QString tavrello = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    std::map<QString, QString> paths;
    for (int i = 4; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Splits at the first "=" only, so "data=/a=b" stores "/a=b" under "data". An argument
        // without "=" gets an empty value, and a repeated name keeps the last one.
        paths[a.section('=', 0, 0)] = a.section('=', 1);
    }
    // Stands in for the user's settings folder in each helpOf() call. It must live until the loop
    // below is done, because its destructor removes the folder.
    QTemporaryDir config;
    if (!config.isValid())
        fail("cannot make a temporary folder: " + config.errorString());
    std::vector<CommandHelp> commands;
    for (const app::CommandInfo& c : app::kCommands)
        commands.push_back(parseHelp(c, helpOf(tavrello, c.name, config.path())));

    QString text;
    if (what == QLatin1String("man"))
        text = manPage(commands, paths);
    else if (what == QLatin1String("completion"))
        text = completion(commands);
    else
        fail("unknown kind '" + what + "': man or completion");
    // QSaveFile writes to a temporary file, and commit() puts it in place. If opening, writing or
    // committing fails, an existing output file keeps its old content, so the build never picks up
    // half a page.
    QSaveFile file(out);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail("cannot write " + out + ": " + file.errorString());
    return 0;
}

} // namespace

// The last stop for exceptions from run(): the reason goes to stderr, and the non-zero exit code
// tells the build that the step failed.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrello-docs: %s\n", e.what());
        return 1;
    }
}
