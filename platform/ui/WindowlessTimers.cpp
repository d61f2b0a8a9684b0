/*
 * Runs callbacks from QTimer objects held in one table by id; an entry made by SetTimer keeps its
 * timer alive until KillTimer takes it out.
 */
#include "WindowlessTimers.h"

#include <QTimer>

#include <map>
#include <memory>

namespace ui {

namespace {

struct TimerTable {
    int nextId = 1;
    std::map<int, std::unique_ptr<QTimer>> timers;
};

TimerTable& table() {
    static TimerTable t;
    return t;
}

} // namespace

int SetTimer(int periodMs, std::function<void()> callback) {
    // 0 means failure and can't be mistaken for a timer, since ids count up from 1. A period of 0
    // is accepted.
    if (periodMs < 0 || !callback)
        return 0;
    TimerTable& t = table();
    const int id = t.nextId++;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(periodMs);
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [cb = std::move(callback)]() { cb(); });
    timer->start();
    t.timers.emplace(id, std::move(timer));
    return id;
}

bool KillTimer(int timerId) {
    TimerTable& t = table();
    auto it = t.timers.find(timerId);
    if (it == t.timers.end())
        return false;
    // A callback may kill its own timer: the object goes later, from the event loop.
    it->second->stop();
    // Ownership must leave the unique_ptr first, or erase() would delete the QTimer at once.
    it->second.release()->deleteLater();
    t.timers.erase(it);
    return true;
}

int ActiveTimerCount() {
    return static_cast<int>(table().timers.size());
}

} // namespace ui
