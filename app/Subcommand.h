#pragma once

#include "CommandTable.h"
#include "ExitCode.h"

#include <QStringList>

namespace app {

// Runs a command: gets the arguments from the command's name on and returns the
// process's exit code.
using RunCommand = ExitCode (*)(const QStringList& arguments);

// Ties a command's run function to its row of kCommands (CommandTable.h), in the
// program the row names. Each command's file holds one at namespace scope:
//
//     const CommandRegistration registered("sheets", sheets);
//
// The command files are sources of their program, not of a static library, whose
// unreferenced objects (and so these) the linker would leave out.
class CommandRegistration {
public:
    CommandRegistration(const char* name, RunCommand run);
};

// The program's arguments from the argv the application object has left (it takes out
// its own options; the array ends with a null pointer). A byte that is not UTF-8 is
// kept as sys::QStringFromFileName keeps it, so that a file name that is no text still
// names its file.
QStringList argumentsOf(char** argv);

// Runs the program's arguments: --help and --version, else the command they name
// (kDefaultCommand when they name none and `defaultCommand` is set), else an error.
// Only the commands of `program` run here; the run functions registered must be
// exactly those of its rows. `argv` is the array the application object was made
// with; its first entry names the command in the usage line of a command's help.
int dispatch(Program program, char** argv, bool defaultCommand = false);

// True when `arguments` (a command's, its name first) ask Qt's parser for its help:
// -h or --help before a "--".
bool asksForHelp(const QStringList& arguments);

} // namespace app
