#include "Subcommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace app {

std::vector<Subcommand>& subcommands() {
    static std::vector<Subcommand> list;
    return list;
}

// Subcommands are registered explicitly: static registration in a static library is
// dropped by the linker.
void registerDiffBitmaps();
void registerRender();
void registerSheets();

} // namespace app

namespace {

void printUsage(FILE* to) {
    std::fprintf(to, "usage: tavrello COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const auto& c : app::subcommands())
        std::fprintf(to, "  %-14s %s\n", c.name, c.summary);
    std::fprintf(to, "\n'tavrello COMMAND --help' describes a command.\n");
}

} // namespace

int main(int argc, char** argv) {
    app::registerDiffBitmaps();
    app::registerRender();
    app::registerSheets();

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("tavrello");
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
        printUsage(args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? 2 : 0;
    }
    for (const auto& c : app::subcommands())
        if (args[1] == QLatin1String(c.name))
            return c.run(args.mid(1));
    std::fprintf(stderr, "tavrello: unknown command '%s'\n", qPrintable(args[1]));
    printUsage(stderr);
    return 2;
}
