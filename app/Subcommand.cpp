#include "Subcommand.h"

#include "CommandTable.h"

#include <cstdio>
#include <cstring>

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

int dispatch(const QStringList& arguments, const char* fallback) {
    if (arguments.size() >= 2 && answeredHelpOrVersion(arguments[1].toUtf8().constData()))
        return 0;
    if (arguments.size() < 2 && fallback)
        return findSubcommand(fallback)->run({QString::fromLatin1(fallback)});
    if (arguments.size() >= 2)
        if (const Subcommand* c = findSubcommand(arguments[1].toUtf8().constData()))
            return c->run(arguments.mid(1));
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
