// The D-Bus export of each class against its dispatch table and against the member
// tables of docs/automation.md: one member added to one of them and not the others
// fails here.

#include "server/ApplicationExporter.h"
#include "server/ExporterRegistry.h"
#include "server/clsBitmapExporter.h"

#include "engine/clsBitmap.h"
#include "support/ExportedMembers.h"

#include <gtest/gtest.h>

#include <map>

using namespace testsupport;

namespace {

const server::ClassExporter& exporterOf(const char* progId) {
    const server::ClassExporter* e = server::ExporterRegistry::instance().findByProgId(QString::fromLatin1(progId));
    if (!e)
        throw std::runtime_error(std::string("no exporter for ") + progId);
    return *e;
}

// The member a method of the export belongs to: a property's Get / Set name it.
QString memberOf(const server::ExportedMethod& m) {
    return m.kind == automation::InvokeKind::Method ? m.name : m.name.mid(3);
}

QString dispidText(const server::ExportedMethod& m) {
    if (m.call)
        return QStringLiteral("–");
    return QStringLiteral("0x") + QString::number(static_cast<uint32_t>(m.dispid), 16).toUpper().rightJustified(8, '0');
}

// Every method of the export under its member's row, the rows in the export's order.
void expectDocumented(const server::ClassExporter& exporter, const QString& heading) {
    const auto documented = documentedMembers(heading);
    ASSERT_FALSE(documented.empty()) << "no member table under " << heading.toStdString() << " in docs/automation.md";
    std::vector<std::string> exported;
    std::map<QString, std::vector<const server::ExportedMethod*>> methods;
    for (const auto& m : exporter.methods()) {
        if (methods[memberOf(m)].empty())
            exported.push_back(memberOf(m).toStdString());
        methods[memberOf(m)].push_back(&m);
    }
    std::vector<std::string> names;
    for (const auto& d : documented)
        names.push_back(d.name.toStdString());
    ASSERT_EQ(names, exported) << heading.toStdString() << ": the documented members, in slot order";
    for (const auto& d : documented) {
        const std::string where = "docs/automation.md:" + std::to_string(d.line) + " " + d.name.toStdString();
        EXPECT_EQ(d.dispid.toStdString(), dispidText(*methods[d.name].front()).toStdString()) << where;
        for (const auto* m : methods[d.name]) {
            const QString call = documentedCall(*m);
            EXPECT_TRUE(d.bus.contains(call)) << where << ": expected " << call.toStdString();
            EXPECT_FALSE(d.bus.contains(call + QStringLiteral(" →"))) << where << ": " << call.toStdString();
        }
        EXPECT_EQ(d.bus.contains(QStringLiteral("property")), exporter.findProperty(d.name) != nullptr) << where;
    }
}

} // namespace

TEST(ExportedMembers, TheClsBitmapExportIsItsDispatchTableMemberForMember) {
    server::registerClsBitmapExporter();
    const auto& exporter = exporterOf("Tavrello.clsBitmap");
    EXPECT_EQ(methodsThroughTheTable(exporter), expectedMethods(engine::clsBitmap::Table()));
    // The properties without indexes are also D-Bus properties, writable as designed.
    for (const auto& m : engine::clsBitmap::Table().members()) {
        const auto* p = exporter.findProperty(QString::fromStdString(m.name));
        const bool plain = !(m.kinds & uint8_t(automation::InvokeKind::Method)) && m.parameters == 0;
        ASSERT_EQ(p != nullptr, plain) << m.name;
        if (p) {
            EXPECT_EQ(p->writable, (m.kinds & uint8_t(automation::InvokeKind::PropertyPut)) != 0) << m.name;
        }
    }
    expectDocumented(exporter, QStringLiteral("## clsBitmap"));
}

TEST(ExportedMembers, TheApplicationExportIsDocumented) {
    // The add-in interface's two members come through hooks, outside the table.
    server::AddinHooks hooks;
    hooks.connectToCorvane = [](automation::DispatchObject&, std::vector<automation::Variant>&) {
        return automation::Variant::fromBool(true);
    };
    hooks.disconnectFromCorvane = hooks.connectToCorvane;
    server::registerApplicationExporter(nullptr, hooks);
    expectDocumented(exporterOf("Tavrello.Application"), QStringLiteral("## Application"));
}
