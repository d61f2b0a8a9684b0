#pragma once

#include <QDBusMessage>
#include <QString>

#include <cstdint>
#include <string>

namespace server {

// HRESULTs of the dispatch interface that the server raises itself.
namespace hresult {
inline constexpr int32_t UnknownName = static_cast<int32_t>(0x80020006u);    // DISP_E_UNKNOWNNAME
inline constexpr int32_t MemberNotFound = static_cast<int32_t>(0x80020003u); // DISP_E_MEMBERNOTFOUND
inline constexpr int32_t Unexpected = static_cast<int32_t>(0x8000FFFFu);     // E_UNEXPECTED
} // namespace hresult

// "org.tavrello.Tavrello.Error.Basic13" for a Basic error number (positive),
// "org.tavrello.Tavrello.Error.HResult80004005" for an HRESULT (negative as int32).
QString errorName(int32_t number);

// The message of that error: the number first ("13: ...", "0x80004005: ..."), then
// the text.
QString errorMessage(int32_t number, const std::string& text);

QDBusMessage automationErrorReply(const QDBusMessage& call, int32_t number, const std::string& text);

} // namespace server
