// What every command says about itself: the usage line names it as users call it,
// and --version names the licence.

#include "app/CommandTable.h"
#include "support/BmpFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Said {
    int exitCode;
    QString out;
};

Said tavrello(const QStringList& args) {
    testsupport::TempDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(TAVRELLO_EXE, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
}

TEST(Help, EveryCommandsUsageLineNamesTheCommandWhereverHelpIsAsked) {
    for (const app::CommandInfo& command : app::kCommands) {
        const QString name = QString::fromLatin1(command.name);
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
    EXPECT_TRUE(said.out.startsWith("tavrello " TAVRELLO_VERSION "\n")) << said.out.toStdString();
    EXPECT_TRUE(said.out.contains("GPL-2.0-or-later")) << said.out.toStdString();
}

} // namespace
