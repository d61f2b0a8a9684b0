/*
 * Keeps one process-wide list of exporters and searches it from the front, so the first match
 * wins.
 */
#include "ExporterRegistry.h"

namespace server {

ExporterRegistry& ExporterRegistry::instance() {
    static ExporterRegistry registry;
    return registry;
}

void ExporterRegistry::add(std::shared_ptr<const ClassExporter> exporter) {
    // Classes are known by program id, faces of objects that are only handed out
    // (a host's documents) by their dispatch interface.
    for (auto& e : exporters_)
        if (e->progId().isEmpty()
                ? e->dispatchInterface() == exporter->dispatchInterface() && exporter->progId().isEmpty()
                : e->progId() == exporter->progId()) {
            // Replacing drops the registry's reference to the old exporter, so a raw pointer found
            // earlier stays valid only while someone else holds that exporter.
            e = std::move(exporter);
            return;
        }
    exporters_.push_back(std::move(exporter));
}

const ClassExporter* ExporterRegistry::findByProgId(const QString& progId) const {
    // Faces without a program id store an empty one, so an empty search would otherwise return the
    // first of them.
    if (progId.isEmpty())
        return nullptr;
    for (const auto& e : exporters_)
        if (e->progId() == progId)
            return e.get();
    return nullptr;
}

const ClassExporter* ExporterRegistry::findByDispatchInterface(const QString& dispatchInterface) const {
    for (const auto& e : exporters_)
        if (e->dispatchInterface() == dispatchInterface)
            return e.get();
    return nullptr;
}

// Hands out shared ownership, so the result outlives a later replacement in the list.
std::shared_ptr<const ClassExporter> ExporterRegistry::findByDBusInterface(const QString& dbusInterface) const {
    for (const auto& e : exporters_)
        if (e->dbusInterface() == dbusInterface)
            return e;
    return nullptr;
}

} // namespace server
