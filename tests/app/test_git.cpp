// The git set-ups of docs/git.md, taken from that file as they stand and run in a
// scratch repository with two revisions of a drawing.

#include "TavrelloProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

class GitSetUps : public TavrelloProcess {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("git").isEmpty())
            GTEST_SKIP() << "git is not installed";
        QFile doc(QString::fromStdString(sourceTree() + "/docs/git.md"));
        ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
        QTextStream in(&doc);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith("git config "))
                configLines << line;
        }
        ASSERT_GE(configLines.size(), 3);
        repo = QString::fromStdString(out.file("repo"));
        fs::create_directories(repo.toStdString());
        sh("git init -q . && git config user.email t@example.org && git config user.name T");
        for (const QString& line : configLines)
            sh(line);
        QFile::copy(QString::fromStdString(sample("bracket_A.pdf")), repo + "/drawing.pdf");
        sh("echo '*.pdf diff=tavrello' > .gitattributes && git add . && git commit -qm A");
        QFile::remove(repo + "/drawing.pdf");
        QFile::copy(QString::fromStdString(sample("bracket_B.pdf")), repo + "/drawing.pdf");
        sh("git commit -qam B");
    }
    // Runs `script` in the repository with tavrello first on PATH; the exit code.
    Outcome sh(const QString& script, const QProcessEnvironment& extra = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
        env.insert("TEMP", QString::fromStdString(temp.path().string()));
        env.insert("HOME", QString::fromStdString(out.path().string()));
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        env.insert("PATH", QFileInfo(TAVRELLO_EXE).absolutePath() + ":" + env.value("PATH"));
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(repo);
        p.start("sh", {"-c", script});
        p.waitForFinished(120000);
        return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }

    QStringList configLines;
    QString repo;
};

TEST_F(GitSetUps, GitDiffPrintsTheSummaryOfEachChangedDrawing) {
    const Outcome r = sh("git -c core.pager=cat diff HEAD~1 HEAD");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("tavrello compare: drawing.pdf"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("2000 x 1500: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("wrote "), std::string::npos) << r.out;

    // A drawing added in a commit is named, not compared, and git goes on.
    QFile::copy(QString::fromStdString(sample("bracket_A.pdf")), repo + "/new.pdf");
    sh("git add new.pdf && git commit -qm new");
    const Outcome added = sh("git -c core.pager=cat log -p --ext-diff -1");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.out.find("new drawing new.pdf"), std::string::npos) << added.out << added.err;
}

TEST_F(GitSetUps, GitDifftoolComparesAndOpensTheViewerOnTheResult) {
    // The viewer would wait for the user; here it writes its picture and ends, which
    // shows it was opened on a result set.
    const QString shot = QString::fromStdString(out.file("viewer.png"));
    sh("git config difftool.tavrello.cmd \"$(git config difftool.tavrello.cmd | sed 's|tavrello view|tavrello view "
       "--screenshot \"$SHOT\"|g')\"");
    QProcessEnvironment env;
    env.insert("SHOT", shot);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const Outcome r = sh("git difftool -y -t tavrello HEAD~1 HEAD -- drawing.pdf", env);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(shot.toStdString())) << r.out << r.err;
}

} // namespace
