// Runs that are stopped or killed leave nothing but complete result sets: a stopped run
// cleans up after itself, a killed one is cleaned up after by the next run, and a set
// that can't be written whole leaves the old one.

#include "TavrelloProcess.h"

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>

using namespace apptest;

namespace {

class CompareStopped : public TavrelloProcess {
protected:
    std::string real(const char* rel) const { return sourceTree() + "/tests/data/real/" + rel; }
    // A run slow enough to be stopped while it renders: the 2-page schematic at the
    // largest resolution.
    QProcess* startSlowRun() {
        return start({"compare", QString::fromStdString(real("pdf-schematic-two-pages/A_16n_schematic_28a305e.pdf")),
                      QString::fromStdString(real("pdf-schematic-two-pages/B_16n_schematic_48e60a4.pdf")), "--results",
                      base("slow"), "--resolution", "8"});
    }
    // Waits until the run has made its renderings folder in TEMP.
    bool renderingsFolderAppears() const {
        for (int i = 0; i < 400; ++i) {
            if (!fs::is_empty(temp.path()))
                return true;
            QThread::msleep(25);
        }
        return false;
    }
    size_t entriesOf(const fs::path& folder) const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

TEST_F(CompareStopped, AStoppedRunRemovesItsRenderingsAndPartialFiles) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QProcess* p = startSlowRun();
        ASSERT_TRUE(renderingsFolderAppears()) << signal;
        ::kill(static_cast<pid_t>(p->processId()), signal);
        p->waitForFinished(30000);
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit) << "ended by the signal, as a stopped program is";
        delete p;
        EXPECT_TRUE(fs::is_empty(temp.path())) << "renderings left after signal " << signal;
        for (const auto& entry : fs::directory_iterator(out.path()))
            EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos)
                << "a partial file is left: " << entry.path();
    }
}

TEST_F(CompareStopped, TheNextRunRemovesWhatAKilledRunLeft) {
    QProcess* p = startSlowRun();
    ASSERT_TRUE(renderingsFolderAppears());
    const auto pid = static_cast<pid_t>(p->processId());
    ::kill(pid, SIGKILL);
    p->waitForFinished(30000);
    delete p;
    ASSERT_FALSE(fs::is_empty(temp.path())) << "a killed run can't clean up; the next one must";
    // What the killed run might have been writing into the results folder.
    const std::string partial = out.file(".slow.Original.BMP.tavrello-" + std::to_string(pid) + "-Zx9Yw8");
    std::ofstream(partial) << "partial";

    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    ASSERT_EQ(tavrello({"compare", a, a, "--results", base("slow"), "--resolution", "1"}).exitCode, 0);
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the killed run's renderings are still there";
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(CompareStopped, ASetThatCannotTakeItsPlaceWholeLeavesNoMixedSet) {
    const QString a = QString::fromStdString(sample("bracket_A.svg"));
    const QString b = QString::fromStdString(sample("bracket_B.svg"));
    ASSERT_EQ(tavrello({"compare", a, a, "--results", base("set"), "--resolution", "1"}).exitCode, 0);
    // A folder where the new Revised file should go: the old Original must not stay
    // beside a new Compare, nor a new Original beside the old Compare.
    fs::remove(out.file("set.Revised.BMP"));
    fs::create_directories(out.file("set.Revised.BMP") + "/in-the-way");
    const Outcome r = tavrello({"compare", a, b, "--results", base("set"), "--resolution", "1"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("set.Revised.BMP"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out.file("set.Original.BMP")));
    EXPECT_FALSE(fs::exists(out.file("set.Compare.BMP")));
    EXPECT_EQ(entriesOf(out.path()), 1u) << "only the folder in the way is left";
}

} // namespace
