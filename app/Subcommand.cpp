#include "Subcommand.h"

#include "CommandTable.h"

#include "platform/system/LocalFileName.h"
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

namespace app {

std::vector<Subcommand>& subcommands() {
    static std::vector<Subcommand> list;
    return list;
}

const Subcommand* findSubcommand(const char* name) {
    for (const auto& c : subcommands())
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

bool asksForHelp(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("-h") || a == QLatin1String("--help"))
            return true;
    }
    return false;
}

namespace {

// Qt's parser begins its help with "Usage: " and the program's first argument, which
// here is the path of the program the command was handed to; users call it
// `tavrello NAME`. The parser reads that argument from the application's argv at the
// time it writes the help, so the entry is replaced there, and only for a help
// request: the platform plugins take the window class from it too.
void nameCommandInUsage(char** argv, const QStringList& arguments) {
    static std::string usageName;
    usageName = "tavrello " + arguments[0].toStdString();
    argv[0] = usageName.data();
}

} // namespace

QStringList argumentsOf(char** argv) {
    QStringList list;
    for (char** a = argv; *a; ++a)
        list << sys::QStringFromFileName(*a);
    return list;
}

int dispatch(char** argv, const char* fallback) {
    const QStringList arguments = argumentsOf(argv);
    if (arguments.size() >= 2 && answeredHelpOrVersion(arguments[1].toUtf8().constData()))
        return 0;
    if (arguments.size() < 2 && fallback)
        return findSubcommand(fallback)->run({QString::fromLatin1(fallback)});
    if (arguments.size() >= 2)
        if (const Subcommand* c = findSubcommand(arguments[1].toUtf8().constData())) {
            const QStringList own = arguments.mid(1);
            if (asksForHelp(own))
                nameCommandInUsage(argv, own);
            return c->run(own);
        }
    if (arguments.size() < 2)
        std::fprintf(stderr, "tavrello: no command given\n");
    else if (findCommand(arguments[1].toUtf8().constData()))
        // Called by its own name with a command of the other program.
        std::fprintf(stderr, "tavrello: '%s' is run by the tavrello command, not by this program\n",
                     qPrintable(arguments[1]));
    else
        std::fprintf(stderr, "tavrello: unknown command '%s'\n", qPrintable(arguments[1]));
    printUsage(stderr);
    return 2;
}

} // namespace app
