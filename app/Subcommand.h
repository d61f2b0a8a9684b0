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

// The program's arguments from the argv the application object has left (it takes out
// its own options; the array ends with a null pointer). A byte that is not UTF-8 is
// kept as sys::QStringFromFileName keeps it, so that a file name that is no text still
// names its file.
QStringList argumentsOf(char** argv);

// Runs the program's arguments: --help and --version, else the subcommand they name
// (`fallback` when they name none), else an error. `argv` is the array the application
// object was made with; its first entry names the command in the usage line of a
// subcommand's help.
int dispatch(char** argv, const char* fallback = nullptr);

// True when `arguments` (a subcommand's, its name first) ask Qt's parser for its help:
// -h or --help before a "--".
bool asksForHelp(const QStringList& arguments);

} // namespace app
