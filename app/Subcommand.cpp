#include "Subcommand.h"

#include "platform/system/LocalFileName.h"
#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace app {

namespace {

constexpr size_t kCommandCount = std::size(kCommands);

// The run function of each row of kCommands that this program registered, null for
// the others.
std::array<RunCommand, kCommandCount>& runFunctions() {
    static std::array<RunCommand, kCommandCount> functions{};
    return functions;
}

// Registered names that no row has.
std::vector<std::string>& unknownRegistrations() {
    static std::vector<std::string> names;
    return names;
}

size_t rowOf(const CommandInfo& command) {
    return static_cast<size_t>(&command - kCommands);
}

// What is wrong between the table and the run functions registered in `program`;
// empty when each of its rows has one and no other row does.
std::string registrationFault(Program program) {
    if (!unknownRegistrations().empty())
        return "'" + unknownRegistrations().front() + "' has a run function but no row in the command table";
    for (const CommandInfo& c : kCommands) {
        const bool registered = runFunctions()[rowOf(c)] != nullptr;
        if (c.program == program && !registered)
            return std::string("'") + c.name + "' has no run function in " + programFile(program);
        if (c.program != program && registered)
            return std::string("'") + c.name + "' is run by " + programFile(c.program) + ", not by " +
                   programFile(program);
    }
    return {};
}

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

CommandRegistration::CommandRegistration(const char* name, RunCommand run) {
    if (const CommandInfo* command = findCommand(name))
        runFunctions()[rowOf(*command)] = run;
    else
        unknownRegistrations().emplace_back(name);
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

QStringList argumentsOf(char** argv) {
    QStringList list;
    for (char** a = argv; *a; ++a)
        list << sys::QStringFromFileName(*a);
    return list;
}

int dispatch(Program program, char** argv, bool defaultCommand) {
    if (const std::string fault = registrationFault(program); !fault.empty()) {
        std::fprintf(stderr, "tavrello: internal error: %s\n", fault.c_str());
        return statusOf(ExitCode::Error);
    }
    const QStringList arguments = argumentsOf(argv);
    if (arguments.size() >= 2 && answeredHelpOrVersion(arguments[1].toUtf8().constData()))
        return statusOf(ExitCode::Ok);
    if (arguments.size() < 2 && defaultCommand)
        return statusOf(runFunctions()[rowOf(*findCommand(kDefaultCommand))]({QString::fromLatin1(kDefaultCommand)}));
    const CommandInfo* command = arguments.size() >= 2 ? findCommand(arguments[1].toUtf8().constData()) : nullptr;
    if (command && command->program == program) {
        const QStringList own = arguments.mid(1);
        if (asksForHelp(own))
            nameCommandInUsage(argv, own);
        return statusOf(runFunctions()[rowOf(*command)](own));
    }
    if (arguments.size() < 2)
        std::fprintf(stderr, "tavrello: no command given\n");
    else if (command)
        // Called by its own name with a command of the other program.
        std::fprintf(stderr, "tavrello: '%s' is run by the tavrello command, not by this program\n",
                     qPrintable(arguments[1]));
    else
        std::fprintf(stderr, "tavrello: unknown command '%s'\n", qPrintable(arguments[1]));
    printUsage(stderr);
    return statusOf(ExitCode::Error);
}

} // namespace app
