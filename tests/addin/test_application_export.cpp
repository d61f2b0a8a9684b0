// The D-Bus export of the add-in class against its dispatch table: the server lists
// the members of _Application by name, so a member added to one only fails here.

#include "addin/Application.h"
#include "server/ApplicationExporter.h"
#include "server/ExporterRegistry.h"
#include "support/ExportedMembers.h"

#include <gtest/gtest.h>

TEST(ApplicationExport, IsItsDispatchTableMemberForMemberAndTheAddinInterfaceBeside) {
    const auto hook = [](automation::DispatchObject&, std::vector<automation::Variant>&) {
        return automation::Variant::fromBool(true);
    };
    server::registerApplicationExporter(&host::addin::Application::Table(), {hook, hook});
    const auto* exporter = server::ExporterRegistry::instance().findByProgId(QStringLiteral("Tavrello.Application"));
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(testsupport::methodsThroughTheTable(*exporter),
              testsupport::expectedMethods(host::addin::Application::Table()));
    std::vector<std::string> hooked;
    for (const auto& m : exporter->methods())
        if (m.call)
            hooked.push_back(m.name.toStdString());
    EXPECT_EQ(hooked, (std::vector<std::string>{"ConnectToCorvane", "DisconnectFromCorvane"}));
}
