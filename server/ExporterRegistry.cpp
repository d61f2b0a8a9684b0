#include "ExporterRegistry.h"

namespace server {

ExporterRegistry& ExporterRegistry::instance() {
    static ExporterRegistry registry;
    return registry;
}

void ExporterRegistry::add(std::shared_ptr<const ClassExporter> exporter) {
    for (auto& e : exporters_)
        if (e->progId() == exporter->progId()) {
            e = std::move(exporter);
            return;
        }
    exporters_.push_back(std::move(exporter));
}

const ClassExporter* ExporterRegistry::findByProgId(const QString& progId) const {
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

} // namespace server
