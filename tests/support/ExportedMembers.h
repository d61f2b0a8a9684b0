#pragma once

// What a class's D-Bus export offers, set against its dispatch table and against the
// member table of docs/automation.md, so that the three cannot drift apart.

#include "server/ClassExporter.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// One method of the export, as "Name dispid kind arguments".
inline std::string describeMethod(const QString& name, int32_t dispid, automation::InvokeKind kind, size_t arguments) {
    return name.toStdString() + " " + std::to_string(dispid) + " " + std::to_string(int(kind)) + " " +
           std::to_string(arguments);
}

// The methods and properties the export must have for `table`, in slot order: a
// method as itself, a property as Get<Name> (and Set<Name>, one argument more).
inline std::vector<std::string> expectedMethods(const automation::DispatchTable& table) {
    using automation::InvokeKind;
    std::vector<std::string> out;
    for (const auto& m : table.members()) {
        const QString name = QString::fromStdString(m.name);
        const auto parameters = static_cast<size_t>(m.parameters);
        if (m.kinds & uint8_t(InvokeKind::Method)) {
            out.push_back(describeMethod(name, m.dispid, InvokeKind::Method, parameters));
            continue;
        }
        out.push_back(describeMethod("Get" + name, m.dispid, InvokeKind::PropertyGet, parameters));
        if (m.kinds & uint8_t(InvokeKind::PropertyPut))
            out.push_back(describeMethod("Set" + name, m.dispid, InvokeKind::PropertyPut, parameters + 1));
    }
    return out;
}

// The export's methods that go through the dispatch table (not a hook of another
// interface), in order.
inline std::vector<std::string> methodsThroughTheTable(const server::ClassExporter& exporter) {
    std::vector<std::string> out;
    for (const auto& m : exporter.methods())
        if (!m.call)
            out.push_back(describeMethod(m.name, m.dispid, m.kind, m.args.size()));
    return out;
}

// A row of a member table in docs/automation.md.
struct DocumentedMember {
    QString name;   // the backticked name of the first column
    QString dispid; // "0x60030008", or "–" for a member outside the dispatch table
    QString bus;    // the third column: the D-Bus methods
    int line = 0;
};

// The rows of the first table after the heading `heading` ("## clsBitmap").
inline std::vector<DocumentedMember> documentedMembers(const QString& heading) {
    const char* source = std::getenv("TAVRELLO_SOURCE_DIR");
    QFile file(QString::fromUtf8(source ? source : ".") + "/docs/automation.md");
    std::vector<DocumentedMember> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    const QRegularExpression row(QStringLiteral("^\\| `([A-Za-z0-9_]+)`[^|]*\\| ([^|]+) \\| (.*) \\|$"));
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("## ")))
            inSection = lines[i] == heading;
        if (!inSection)
            continue;
        const auto match = row.match(lines[i]);
        if (match.hasMatch())
            out.push_back({match.captured(1), match.captured(2).trimmed(), match.captured(3), i + 1});
        else if (!out.empty() && !lines[i].startsWith('|'))
            break; // the table has ended
    }
    return out;
}

// How the docs write a method of the export: "`Name(i a, s b)`", then " → `out`" when
// the reply carries anything (the result alone, or "b result, v AddColor, ...").
inline QString documentedCall(const server::ExportedMethod& m) {
    QStringList in, out;
    for (const auto& a : m.args)
        in << server::signatureOf(a.type) + ' ' + a.name;
    const bool returns = std::any_of(m.args.begin(), m.args.end(), [](const auto& a) { return a.returned; });
    if (m.result != server::WireType::None)
        out << (returns ? server::signatureOf(m.result) + QStringLiteral(" result") : server::signatureOf(m.result));
    for (const auto& a : m.args)
        if (a.returned)
            out << server::signatureOf(a.type) + ' ' + a.name;
    QString text = '`' + m.name + '(' + in.join(QStringLiteral(", ")) + ")`";
    if (!out.isEmpty())
        text += QStringLiteral(" → `") + out.join(QStringLiteral(", ")) + '`';
    return text;
}

} // namespace testsupport
