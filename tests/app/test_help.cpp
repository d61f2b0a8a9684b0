// What every command says about itself: the usage line names it as users call it,
// the commands the usage lists are those each program runs, and --version names the
// licence.

#include "app/CommandTable.h"
#include "support/BmpFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Said {
    int exitCode;
    QString out, err;
};

Said run(const QString& program, const QStringList& args) {
    // An empty configuration folder for each run, so the user's own settings can't change the
    // output. It must outlive the process, which has ended by the return.
    testsupport::TempDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
    // Lets a program that uses Qt's windows start on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    // A crash becomes -1, so it can't pass for an expected 0 or 2.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

Said tavrello(const QStringList& args) {
    return run(TAVRELLO_EXE, args);
}

// The names of the commands `tavrello --help` lists, in its order.
QStringList commandsInUsage() {
    const QString usage = tavrello({"--help"}).out;
    // Takes what follows the heading up to the first blank line; the layout of the usage text
    // matters here.
    const QString list = usage.section("commands:\n", 1).section("\n\n", 0, 0);
    QStringList names;
    for (const QString& line : list.split('\n', Qt::SkipEmptyParts))
        names << line.section(' ', 2, 2);
    return names;
}

TEST(Commands, TheUsageListsTheTableAndEachProgramRunsExactlyItsOwnCommands) {
    QStringList table;
    for (const app::CommandInfo& command : app::kCommands)
        table << QString::fromLatin1(command.name);
    const QStringList usage = commandsInUsage();
    // Order counts as well as content. It must stop the test, since the look-up below dereferences
    // its result and relies on every listed name being in the table.
    ASSERT_EQ(usage, table) << usage.join(' ').toStdString();

    const std::pair<app::Program, QString> programs[] = {{app::Program::Draw, TAVRELLO_DRAW_EXE},
                                                         {app::Program::App, TAVRELLO_APP_EXE}};
    // Every command is tried on both programs. The one that owns it prints help under the name
    // "tavrello", not its own; the other must refuse with 2 and point to the tavrello command.
    for (const auto& [program, path] : programs)
        for (const QString& name : usage) {
            SCOPED_TRACE((path + " " + name).toStdString());
            const Said said = run(path, {name, "--help"});
            if (app::findCommand(name.toLatin1().constData())->program == program) {
                EXPECT_EQ(said.exitCode, 0) << said.err.toStdString();
                EXPECT_TRUE(said.out.startsWith("Usage: tavrello " + name + " [options]")) << said.out.toStdString();
            } else {
                EXPECT_EQ(said.exitCode, 2);
                EXPECT_TRUE(said.err.startsWith("tavrello: '" + name + "' is run by the tavrello command"))
                    << said.err.toStdString();
            }
        }

    const Said unknown = tavrello({"no-such-command"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.startsWith("tavrello: unknown command 'no-such-command'\nusage: tavrello"))
        << unknown.err.toStdString();
}

TEST(Help, EveryCommandsUsageLineNamesTheCommandWhereverHelpIsAsked) {
    for (const QString& name : commandsInUsage()) {
        // Also after other arguments.
        for (const QStringList& args : {QStringList{name, "--help"}, QStringList{name, "x.pdf", "-h"}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const Said said = tavrello(args);
            EXPECT_EQ(said.exitCode, 0);
            const QString first = said.out.section('\n', 0, 0);
            EXPECT_TRUE(first.startsWith("Usage: tavrello " + name + " [options]")) << first.toStdString();
        }
    }
}

TEST(Help, VersionNamesTheLicence) {
    const Said said = tavrello({"--version"});
    EXPECT_EQ(said.exitCode, 0);
    // The version macro is joined to its neighbours at compile time, so it has to be a string
    // literal.
    EXPECT_TRUE(said.out.startsWith("tavrello " TAVRELLO_VERSION "\n")) << said.out.toStdString();
    EXPECT_TRUE(said.out.contains("GPL-2.0-or-later")) << said.out.toStdString();
}

} // namespace
