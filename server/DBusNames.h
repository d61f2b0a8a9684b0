#pragma once

#include <QString>

// The names under which the automation server is reached on the session bus.
namespace server::names {

inline const QString Service = QStringLiteral("org.tavrello.Tavrello");
// The class factory; objects live on paths below it, one path per object.
inline const QString RootPath = QStringLiteral("/org/tavrello/Tavrello");
inline const QString FactoryInterface = QStringLiteral("org.tavrello.Tavrello.ClassFactory");
// Invoke, GetIDsOfNames and Release, on every object path beside the class's own
// interface, so that a class member of the same name never hides them.
inline const QString DispatchInterface = QStringLiteral("org.tavrello.Tavrello.Dispatch");
// Error names: ErrorPrefix + "Basic13" or ErrorPrefix + "HResult80004005".
inline const QString ErrorPrefix = QStringLiteral("org.tavrello.Tavrello.Error.");

inline const QString IntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
inline const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString UnknownObjectError = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");

} // namespace server::names
