#pragma once

#include "ClassExporter.h"

#include "platform/automation/DispatchTable.h"

#include <memory>

namespace server {

// The D-Bus faces of a drawing host in another process: org.corvane.Application,
// org.corvane.Document, org.corvane.Sheet and org.corvane.Frame, one typed method per
// host operation (documents, sheets and the frame as (so) objects of the host). The
// same description serves both ends: a host process exports its objects with it, and
// Tavrello's proxy (RemoteObject) calls through it.
//
// `dispatch` is the dispatch table of the object that is exported; for the proxy it is
// nullptr and the members are numbered in table order.
std::shared_ptr<const ClassExporter> hostApplicationFace(const automation::DispatchTable* dispatch = nullptr);
std::shared_ptr<const ClassExporter> hostDocumentFace(const automation::DispatchTable* dispatch = nullptr);
std::shared_ptr<const ClassExporter> hostSheetFace(const automation::DispatchTable* dispatch = nullptr);
std::shared_ptr<const ClassExporter> hostFrameFace(const automation::DispatchTable* dispatch = nullptr);

// The face whose D-Bus interface is `dbusInterface` ("org.corvane.Document"), for the
// proxy; nullptr for any other.
std::shared_ptr<const ClassExporter> hostFaceByInterface(const QString& dbusInterface);

} // namespace server
