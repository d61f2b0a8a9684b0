/*
 * Starts the tavrello executable as a child process, waits for it and hands back its exit code and
 * output. The process object made by start() passes to finish(), which reads and deletes it;
 * tavrello() does both in one call. Three temporary folders are shared by a case: the child's
 * settings, its TEMP, and a place for result files. Settings must be stored before the child
 * starts.
 */
#pragma once

// Runs the tavrello executable as a user would: one child process per case, each with
// its own settings folder and TEMP, no display.

#include "support/BmpFixture.h"

#include <QProcess>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace apptest {

using testsupport::TempDir;
namespace fs = std::filesystem;

struct Outcome {
    int exitCode;
    std::string out, err;
};

inline std::string sourceTree() {
    const char* source = std::getenv("TAVRELLO_SOURCE_DIR");
    return source ? source : TAVRELLO_SOURCE_TREE;
}

inline std::string sample(const char* name) {
    return sourceTree() + "/examples/" + name;
}

class TavrelloProcess : public testing::Test {
protected:
    // The child's environment: its own settings folder and TEMP, no display.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
        env.insert("TEMP", QString::fromStdString(temp.path().string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
    // environment() is not virtual, so a fixture that declares its own still gets this class's
    // version through start() and tavrello().
    QProcess* start(const QStringList& args) {
        auto* p = new QProcess;
        p->setProcessEnvironment(environment());
        p->start(TAVRELLO_EXE, args);
        return p;
    }
    // Takes ownership of `p`, which must not be used afterwards. A crashed child gives exit code
    // -1.
    static Outcome finish(QProcess* p) {
        p->waitForFinished(120000);
        Outcome r{p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                  p->readAllStandardOutput().toStdString(), p->readAllStandardError().toStdString()};
        delete p;
        return r;
    }
    Outcome tavrello(const QStringList& args) { return finish(start(args)); }

    QString base(const char* name) const { return QString::fromStdString(out.file(name)); }
    int resultFiles(const char* name) const {
        int n = 0;
        for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
            n += fs::exists(out.file(name) + suffix) ? 1 : 0;
        return n;
    }
    // Width and height from a BMP file's header.
    static std::pair<int32_t, int32_t> bmpSize(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        // Zeroed first, so a file that can't be opened gives 0 by 0. Width sits at byte 18 and
        // height at byte 22.
        char header[26] = {};
        f.read(header, sizeof header);
        int32_t w = 0, h = 0;
        std::memcpy(&w, header + 18, 4);
        std::memcpy(&h, header + 22, 4);
        return {w, h};
    }
    // Leaving the scope destroys `s`, which writes the file a later child reads.
    void storeResolution(const char* value) {
        QSettings s(QString::fromStdString(config.file("Tavrello/Tavrello.ini")), QSettings::IniFormat);
        s.setValue("Options/Resolution", value);
    }

    TempDir config, temp, out;
};

} // namespace apptest
