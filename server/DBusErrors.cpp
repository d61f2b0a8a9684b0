/*
 * Builds D-Bus error replies from automation error numbers. The sign picks the form in both name
 * and message: zero and above is a decimal Basic number, below zero an HRESULT in hex.
 */
#include "DBusErrors.h"

#include "DBusNames.h"

namespace server {

namespace {
// The unsigned cast keeps a negative number to eight digits: -1 gives FFFFFFFF.
QString hex8(int32_t number) {
    return QStringLiteral("%1").arg(static_cast<uint32_t>(number), 8, 16, QLatin1Char('0')).toUpper();
}
} // namespace

QString errorName(int32_t number) {
    if (number >= 0)
        return names::ErrorPrefix + QStringLiteral("Basic") + QString::number(number);
    return names::ErrorPrefix + QStringLiteral("HResult") + hex8(number);
}

QString errorMessage(int32_t number, const std::string& text) {
    QString head = number >= 0 ? QString::number(number) : QStringLiteral("0x") + hex8(number);
    return head + QStringLiteral(": ") + QString::fromStdString(text);
}

QDBusMessage automationErrorReply(const QDBusMessage& call, int32_t number, const std::string& text) {
    return call.createErrorReply(errorName(number), errorMessage(number, text));
}

} // namespace server
