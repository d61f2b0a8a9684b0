#pragma once

#include <QStringList>

#include <functional>
#include <vector>

namespace app {

// One `tavrello NAME ...` subcommand of the program it is linked into (CommandTable.h
// says which program that is, and gives its line in the usage). `run` gets the
// arguments after the name and returns the process's exit code.
struct Subcommand {
    const char* name;
    std::function<int(const QStringList& arguments)> run;
    // Runs under a QApplication (windows, the offscreen platform when there is no
    // display) instead of a QCoreApplication.
    bool widgets = false;
    // Needs the widget toolkit only when "--show" is among its arguments: without it
    // the command runs under a QCoreApplication, with no window and no dialog
    // (messages to standard error).
    bool widgetsOnlyWhenShown = false;
};

// Each subcommand file adds itself to this list when its program starts.
std::vector<Subcommand>& subcommands();

// The registered subcommand `name`, or nullptr.
const Subcommand* findSubcommand(const char* name);

// Runs the program's arguments (the program's own path first): --help and --version,
// else the subcommand they name (`fallback` when they name none), else an error.
int dispatch(const QStringList& arguments, const char* fallback = nullptr);

} // namespace app
