#pragma once

#include <QDBusMessage>
#include <QObject>

// Counts the D-Bus signals it is connected to.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
    QDBusMessage last;

public slots:
    void onSignal(const QDBusMessage& message) {
        ++count;
        last = message;
    }
};
