#pragma once

// Every `tavrello COMMAND`, in one table: the program that runs it, the application
// object it needs and its line in the usage. Plain C++ without Qt, since the
// `tavrello` command itself reads it before it hands over. A command's file ties its
// run function to its row (Subcommand.h); each program routes by this table.

#include "ExitCode.h"

#include <cstdio>
#include <cstring>

namespace app {

// The commands without windows start in a program that binds neither the widget
// toolkit nor the bus nor Poppler: for them start-up is most of the run.
enum class Program { Draw, App };

inline constexpr const char* kDrawProgram = "tavrello-draw";
inline constexpr const char* kAppProgram = "tavrello-app";

// The file name of the program, beside `tavrello`.
inline constexpr const char* programFile(Program program) {
    return program == Program::Draw ? kDrawProgram : kAppProgram;
}

// Whether a command of the App program runs under a QApplication (windows, and the
// offscreen platform when there is no display) or a QCoreApplication.
enum class Toolkit {
    Core,
    Widgets,
    // Widgets only when "--show" is among the arguments: without it no window and no
    // dialog (messages to standard error).
    WidgetsWhenShown,
};

struct CommandInfo {
    const char* name;
    Program program;
    Toolkit toolkit;
    const char* summary;
};

inline constexpr CommandInfo kCommands[] = {
    {"diff-bitmaps", Program::Draw, Toolkit::Core, "compare two BMP renderings (exit 0 same, 1 different, 2 error)"},
    {"render", Program::Draw, Toolkit::Core, "render a drawing's sheet to a BMP or PNG as a comparison does"},
    {"sheets", Program::Draw, Toolkit::Core, "list the sheets of a drawing and their sizes"},
    {"serve", Program::App, Toolkit::Widgets, "run the automation server on the D-Bus session bus"},
    {"register", Program::App, Toolkit::Core, "let the session bus start the automation server on demand"},
    {"unregister", Program::App, Toolkit::Core, "remove the activation file that register wrote"},
    {"host", Program::App, Toolkit::Widgets, "run a drawing host of its own with Tavrello as its add-in"},
    {"compare", Program::App, Toolkit::WidgetsWhenShown,
     "compare two drawings and write the result set (exit 0 same, 1 different, 2/3 error)"},
    {"batch", Program::App, Toolkit::Core,
     "compare many drawing pairs in parallel: a CSV list, two folders or two git revisions"},
    {"view", Program::App, Toolkit::Widgets,
     "open the viewer, optionally on a saved result set (tavrello alone does the same)"},
};

// The command that runs without one: the viewer.
inline constexpr const char* kDefaultCommand = "view";

// What --version says after the version: the licence of the whole program (LICENSE).
inline constexpr const char* kLicenceNotice =
    "Copyright (C) 2026 the Tavrello developers\n"
    "Licence GPL-2.0-or-later: GNU GPL version 2 or later <https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

inline const CommandInfo* findCommand(const char* name) {
    for (const CommandInfo& c : kCommands)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

inline void printUsage(FILE* to) {
    std::fprintf(to, "usage: tavrello [COMMAND [ARGUMENTS]]\n\n"
                     "Without a command, tavrello opens the viewer window.\n\ncommands:\n");
    for (const CommandInfo& c : kCommands)
        std::fprintf(to, "  %-14s %s\n", c.name, c.summary);
    std::fprintf(to, "\n'tavrello COMMAND --help' describes a command; 'tavrello --version' prints the version.\n");
}

// Answers "--help"/"-h" (the usage) and "--version"/"-v" on standard output: true when
// `argument` was one of them.
inline bool answeredHelpOrVersion(const char* argument) {
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
        printUsage(stdout);
        return true;
    }
    if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-v") == 0) {
        std::printf("tavrello %s\n%s", TAVRELLO_VERSION, kLicenceNotice);
        return true;
    }
    return false;
}

} // namespace app
