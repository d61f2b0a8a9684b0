#pragma once

// The one way the command line writes JSON: through QJsonDocument (escaping and number
// forms as Qt writes them), compact and one object to a line on standard output,
// indented in files. Every object carries "schema", the number of the form its fields
// follow; a field is only ever added under the same number (docs/command-line.md).

#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <string>

namespace app {

// Prints `object` on one line. Throws std::logic_error when it has no schema number,
// which the tests of every --json find at once.
void printJson(const QJsonObject& object, FILE* to = stdout);

// The same with members too large to be built as JSON values first (a list of millions
// of pixels takes a hundred bytes an entry as QJsonValues): `writeMore` writes them to
// the stream, each as `,"name":value`, after the object's own members.
void printJson(const QJsonObject& object, const std::function<void(FILE*)>& writeMore, FILE* to = stdout);

// Writes `object` indented to the file `path`, whole or not at all (engine::AtomicFile);
// throws AutomationError as AtomicFile does, and std::logic_error as printJson.
void writeJsonFile(const std::string& path, const QJsonObject& object);

} // namespace app
