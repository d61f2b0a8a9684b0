// `tavrello register` / `tavrello unregister`: the D-Bus activation file through which
// the session bus starts `tavrello serve` when a client asks for org.tavrello.Tavrello.

#include "Subcommand.h"

#include "server/DBusNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace app {

namespace {

// $XDG_DATA_HOME/dbus-1/services, XDG_DATA_HOME defaulting to ~/.local/share; a
// relative XDG_DATA_HOME is invalid by the base-directory rules and ignored.
QString servicesFolder(QString* error) {
    // With XDG_DATA_HOME=/data the result is /data/dbus-1/services. With it unset, empty or
    // relative, HOME=/home/u gives /home/u/.local/share/dbus-1/services.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
            *error = QStringLiteral("neither XDG_DATA_HOME nor HOME names an absolute folder");
            // An empty result is the only sign of failure, and `*error` is written in this case
            // alone, so `error` must not be null.
            return {};
        }
        dataHome = home + QStringLiteral("/.local/share");
    }
    // Cleaning folds doubled slashes, so /data/ and /data name the same folder in messages and on
    // disk.
    return QDir::cleanPath(dataHome + QStringLiteral("/dbus-1/services"));
}

// Both commands take the path from here, so unregister finds what register wrote as long as
// XDG_DATA_HOME and HOME are the same in both runs. An empty folder is passed on as an empty path,
// with the reason already in `*error`.
QString serviceFile(QString* error) {
    const QString folder = servicesFolder(error);
    return folder.isEmpty() ? QString()
                            : folder + QLatin1Char('/') + server::names::Service + QStringLiteral(".service");
}

// The bus splits Exec= as a shell would; a path with anything but plain characters is
// put in single quotes.
QString quotedForExec(const QString& path) {
    // Static, so the pattern is built once. A space, a quote or a letter outside ASCII makes the
    // match fail and sends the path on to the quoting below.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    // Nothing can be escaped inside single quotes, so each quote in the path closes the string,
    // adds an escaped quote and opens the string again: /opt/it's becomes '/opt/it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Returns true when the command is to go on. On false the caller returns at once with `*exitCode`,
// which is Ok after the help and Error for bad arguments; on true it is left untouched.
bool parseNoArguments(const char* name, const char* description, const QStringList& arguments, ExitCode* exitCode) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    parser.addHelpOption();
    // parse() reports a bad option to its caller, where process() would end the program itself and
    // bypass the exit codes used here.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "tavrello %s: %s\n", name, qPrintable(parser.errorText()));
        *exitCode = ExitCode::Error;
        return false;
    }
    // Tested before the positional arguments, so --help together with a stray argument still
    // prints the help and succeeds.
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        *exitCode = ExitCode::Ok;
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tavrello %s: unexpected argument '%s'\n", name,
                     qPrintable(parser.positionalArguments()[0]));
        *exitCode = ExitCode::Error;
        return false;
    }
    return true;
}

ExitCode registerService(const QStringList& arguments) {
    ExitCode exitCode = ExitCode::Ok;
    if (!parseNoArguments("register",
                          "Writes $XDG_DATA_HOME/dbus-1/services/org.tavrello.Tavrello.service (default\n"
                          "~/.local/share/...), so that the session bus starts 'tavrello serve' from this\n"
                          "program's absolute path when a client asks for org.tavrello.Tavrello.\n\n"
                          "Exit codes: 0 written, 1 the file could not be written, 2 bad arguments.",
                          arguments, &exitCode))
        return exitCode;
    QString error;
    const QString file = serviceFile(&error);
    if (file.isEmpty()) {
        std::fprintf(stderr, "tavrello register: %s\n", qPrintable(error));
        return ExitCode::Unavailable;
    }
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    // The activation file is read line by line, so a break inside the path would cut Exec= short,
    // and quoting cannot prevent that. The test stands before the first change on disk.
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r'))) {
        std::fprintf(stderr, "tavrello register: the program's path holds a line break and cannot be written\n");
        return ExitCode::Unavailable;
    }
    // QSaveFile does not create missing folders. mkpath also succeeds when the folder is there
    // already, so registering again works.
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        std::fprintf(stderr, "tavrello register: cannot create the folder %s\n",
                     qPrintable(QFileInfo(file).absolutePath()));
        return ExitCode::Unavailable;
    }
    // Written to a temporary file and renamed into place: the bus never reads half a file.
    QSaveFile out(file);
    // For a program at /opt/my app/tavrello the last line reads Exec='/opt/my app/tavrello' serve;
    // the argument stays outside the quotes so that it is split off as a word of its own.
    const QByteArray text = "[D-BUS Service]\nName=" + server::names::Service.toUtf8() +
                            "\nExec=" + quotedForExec(program).toUtf8() + " serve\n";
    // The order matters: commit() runs only after the whole text was accepted. After a failed open
    // or a short write `out` is destroyed uncommitted, which leaves an earlier activation file as
    // it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        std::fprintf(stderr, "tavrello register: cannot write %s: %s\n", qPrintable(file),
                     qPrintable(out.errorString()));
        return ExitCode::Unavailable;
    }
    std::printf("registered %s: %s\n", qPrintable(server::names::Service), qPrintable(file));
    return ExitCode::Ok;
}

ExitCode unregisterService(const QStringList& arguments) {
    ExitCode exitCode = ExitCode::Ok;
    if (!parseNoArguments("unregister",
                          "Removes the activation file that 'tavrello register' wrote. A server that runs\n"
                          "goes on until its objects are gone.\n\n"
                          "Exit codes: 0 removed or not there, 1 the file could not be removed, 2 bad arguments.",
                          arguments, &exitCode))
        return exitCode;
    QString error;
    const QString file = serviceFile(&error);
    if (file.isEmpty()) {
        std::fprintf(stderr, "tavrello unregister: %s\n", qPrintable(error));
        return ExitCode::Unavailable;
    }
    // Tested first because QFile::remove reports failure for a missing file, while here a file
    // that is already gone counts as success. Running the command twice therefore gives Ok both
    // times.
    if (!QFileInfo::exists(file)) {
        std::printf("not registered: %s does not exist\n", qPrintable(file));
        return ExitCode::Ok;
    }
    if (!QFile::remove(file)) {
        std::fprintf(stderr, "tavrello unregister: cannot remove %s\n", qPrintable(file));
        return ExitCode::Unavailable;
    }
    std::printf("unregistered %s: removed %s\n", qPrintable(server::names::Service), qPrintable(file));
    return ExitCode::Ok;
}

// Constructed during static initialization, these two objects pair each command name with its
// function; nothing else in this file refers to the functions.
const CommandRegistration registeredRegister("register", registerService);
const CommandRegistration registeredUnregister("unregister", unregisterService);

} // namespace

} // namespace app
