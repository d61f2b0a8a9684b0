#pragma once

#include "ClassExporter.h"

#include <QString>

#include <memory>
#include <vector>

namespace server {

// The exporters by program id. "Tavrello.clsBitmap" is added by
// registerClsBitmapExporter; a later class adds its own the same way.
class ExporterRegistry {
public:
    static ExporterRegistry& instance();

    void add(std::shared_ptr<const ClassExporter> exporter); // replaces one of the same program id
    const ClassExporter* findByProgId(const QString& progId) const;
    const ClassExporter* findByDispatchInterface(const QString& dispatchInterface) const;
    std::shared_ptr<const ClassExporter> findByDBusInterface(const QString& dbusInterface) const;
    const std::vector<std::shared_ptr<const ClassExporter>>& all() const { return exporters_; }

private:
    std::vector<std::shared_ptr<const ClassExporter>> exporters_;
};

} // namespace server
