#include "ServerLifetime.h"

#include <QGuiApplication>
#include <QWindow>

namespace server {

ServerLifetime::ServerLifetime(std::chrono::milliseconds grace, QObject* parent) : QObject(parent), grace_(grace) {
    timer_.setSingleShot(true);
    timer_.setInterval(grace_);
    connect(&timer_, &QTimer::timeout, this, &ServerLifetime::onTimeout);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::lastWindowClosed, this, &ServerLifetime::reevaluate);
}

void ServerLifetime::setObjectCount(int objects) {
    objects_ = objects;
    reevaluate();
}

void ServerLifetime::setWindowCounter(WindowCounter counter) {
    windows_ = std::move(counter);
    reevaluate();
}

int ServerLifetime::windowCount() const {
    if (windows_)
        return windows_();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    int visible = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            ++visible;
    return visible;
}

void ServerLifetime::reevaluate() {
    if (objects_ > 0) {
        timer_.stop();
        return;
    }
    const bool windowsOpen = windowCount() > 0;
    // The grace period starts when the last object or window goes; while windows are
    // open the timer only comes back to look at them.
    if (windowsOpen || waitingOnWindows_ || !timer_.isActive())
        timer_.start();
    waitingOnWindows_ = windowsOpen;
}

void ServerLifetime::onTimeout() {
    if (objects_ > 0)
        return;
    if (windowCount() > 0 || waitingOnWindows_) {
        // Windows are open, or closed unnoticed since the last look: a full period
        // from now.
        reevaluate();
        return;
    }
    emit idle();
}

} // namespace server
