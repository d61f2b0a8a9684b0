/*
 * Saves and loads the JSON list of result sets of one run, and finds the run that a compare file
 * belongs to. The writer builds the whole text in memory before an atomic file takes it. The
 * reader turns that text back into the same record, or gives nothing when it can't be used. The
 * search goes through the reader for each candidate beside the compare file.
 */
#include "RunFile.h"

#include "engine/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace comparison {

namespace {

// Written into every run file and demanded again on reading, so a new number makes the reader
// refuse files that hold the old one.
constexpr int kSchema = 1;
// A run file is small; anything much larger is not one.
constexpr qint64 kMaxRunFileBytes = 16 << 20;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void writeRunFile(const std::string& path, const RunFile& run) {
    QJsonArray sets;
    for (const RunFileSet& s : run.sets)
        sets.append(QJsonObject{{"sheet1", q(s.sheet1)}, {"sheet2", q(s.sheet2)}, {"compare", q(s.compareFile)}});
    const QJsonObject o{
        {"schema", kSchema}, {"drawing1", q(run.drawing1)}, {"drawing2", q(run.drawing2)}, {"sets", sets}};
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    engine::AtomicFile file(path);
    file.write(bytes.constData(), static_cast<size_t>(bytes.size()));
    file.commit();
}

std::optional<RunFile> readRunFile(const std::string& path) {
    QFile f(q(path));
    const QFileInfo info(f);
    if (!info.isFile() || info.size() > kMaxRunFileBytes || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Text that is not a JSON object leaves an empty object here; its missing schema reads as 0
    // and fails the check below.
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    const QJsonObject o = doc.object();
    if (o.value("schema").toInt() != kSchema || !o.value("sets").isArray())
        return std::nullopt;
    RunFile run;
    // A missing or non-string field becomes an empty string and does not reject the file.
    run.drawing1 = o.value("drawing1").toString().toStdString();
    run.drawing2 = o.value("drawing2").toString().toStdString();
    for (const QJsonValue v : o.value("sets").toArray()) {
        const QJsonObject s = v.toObject();
        run.sets.push_back({s.value("sheet1").toString().toStdString(), s.value("sheet2").toString().toStdString(),
                            s.value("compare").toString().toStdString()});
    }
    return run;
}

std::optional<RunFileMatch> findRunOf(const std::string& compareFile) {
    const QFileInfo target(q(compareFile));
    const QDir folder = target.absoluteDir();
    // Candidates come in name order, so when several runs list the same compare file, the first
    // name wins.
    for (const QFileInfo& candidate : folder.entryInfoList({"*.run.json"}, QDir::Files, QDir::Name)) {
        auto run = readRunFile(candidate.absoluteFilePath().toStdString());
        if (!run)
            continue;
        for (size_t k = 0; k < run->sets.size(); ++k)
            if (QFileInfo(q(run->sets[k].compareFile)).absoluteFilePath() == target.absoluteFilePath())
                return RunFileMatch{candidate.absoluteFilePath().toStdString(), std::move(*run), k};
    }
    return std::nullopt;
}

} // namespace comparison
