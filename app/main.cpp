#include "Subcommand.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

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
void registerServe();
void registerRegister();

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
    app::registerServe();
    app::registerRegister();

    // The application object is chosen per subcommand: only those that may open windows
    // get a QApplication, on the offscreen platform when there is no display.
    const app::Subcommand* chosen = nullptr;
    for (const auto& c : app::subcommands())
        if (argc >= 2 && std::strcmp(argv[1], c.name) == 0)
            chosen = &c;
    if (chosen && chosen->widgets && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> applicationObject(chosen && chosen->widgets ? new QApplication(argc, argv)
                                                                                  : new QCoreApplication(argc, argv));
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
