/*
 * Writes the command line's JSON, as one line to a stream or indented to a file. An object without
 * a numeric schema member throws before anything is written.
 */
#include "JsonOutput.h"

#include "engine/AtomicFile.h"

#include <QJsonDocument>

#include <stdexcept>

namespace app {

namespace {

QByteArray jsonBytes(const QJsonObject& object, QJsonDocument::JsonFormat format) {
    if (!object.value(QLatin1String("schema")).isDouble())
        throw std::logic_error("a JSON object of the command line without its schema number");
    return QJsonDocument(object).toJson(format);
}

} // namespace

void printJson(const QJsonObject& object, FILE* to) {
    std::fputs(jsonBytes(object, QJsonDocument::Compact).constData(), to);
    std::fputc('\n', to);
}

// The object holds at least its schema, so what writeMore prints must begin with a comma:
// {"schema":1 is followed by ,"rows":[] and the closing brace.
void printJson(const QJsonObject& object, const std::function<void(FILE*)>& writeMore, FILE* to) {
    QByteArray text = jsonBytes(object, QJsonDocument::Compact);
    text.chop(1); // the closing brace: the further members follow inside the same object
    std::fputs(text.constData(), to);
    writeMore(to);
    std::fputs("}\n", to);
}

void writeJsonFile(const std::string& path, const QJsonObject& object) {
    const QByteArray bytes = jsonBytes(object, QJsonDocument::Indented);
    engine::AtomicFile file(path);
    file.write(bytes.constData(), static_cast<size_t>(bytes.size()));
    file.commit();
}

} // namespace app
