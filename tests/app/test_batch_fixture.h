#pragma once

// `tavrello batch` run as a user runs it: from a folder of its own (the lists' paths
// and git work trees are relative to it), with the harness's private settings folder
// and TEMP, which every compare it starts inherits.

#include "TavrelloProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

class BatchFixture : public TavrelloProcess {
protected:
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
        env.insert("TEMP", QString::fromStdString(temp.path().string()));
        env.insert("HOME", QString::fromStdString(home.path().string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
    // Runs `program` with `args` in `work` (the fixture's folder unless given).
    Outcome runIn(const QString& program, const QStringList& args, const std::string& folder = {},
                  const QProcessEnvironment& env = {}) {
        auto* p = new QProcess;
        p->setProcessEnvironment(env.isEmpty() ? environment() : env);
        p->setWorkingDirectory(QString::fromStdString(folder.empty() ? work.path().string() : folder));
        p->start(program, args);
        return finish(p);
    }
    Outcome batch(QStringList args, const std::string& folder = {}) {
        args.prepend("batch");
        return runIn(TAVRELLO_EXE, args, folder);
    }
    // A shell line as a user would type it, with the build's tavrello first on PATH.
    Outcome shell(const std::string& line, const std::vector<std::pair<QString, QString>>& variables = {}) {
        QProcessEnvironment env = environment();
        env.insert("PATH", QString::fromStdString(fs::path(TAVRELLO_EXE).parent_path().string()) + ":" +
                               env.value("PATH", "/usr/bin:/bin"));
        for (const auto& [name, value] : variables)
            env.insert(name, value);
        return runIn("/bin/sh", {"-c", QString::fromStdString(line)}, {}, env);
    }

    std::string at(const std::string& relative) const { return work.file(relative); }
    QString path(const std::string& relative) const { return QString::fromStdString(at(relative)); }
    // Writes `text` to `relative` inside the fixture's folder, making its folders.
    void write(const std::string& relative, const std::string& text) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        std::ofstream(at(relative), std::ios::binary) << text;
    }
    // Copies a file of the source tree ("examples/bracket_A.pdf") to `relative`.
    void copy(const std::string& source, const std::string& relative) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        fs::copy_file(sourceTree() + "/" + source, at(relative), fs::copy_options::overwrite_existing);
    }
    static std::string bytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static QJsonObject json(const Outcome& r) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    }
    static QJsonObject jsonFile(const std::string& path) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(bytes(path))).object();
    }
    // "base:status" of every row, in order: what a reader of the summary sees first.
    static std::string statuses(const QJsonObject& summary) {
        std::string s;
        for (const QJsonValue& row : summary["rows"].toArray())
            s += (s.empty() ? "" : " ") + row["base"].toString().toStdString() + ":" +
                 row["status"].toString().toStdString();
        return s;
    }

    TempDir work, home;
};

} // namespace apptest
