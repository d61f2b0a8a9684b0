#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace server {

// The out-of-process server's rule of life: it ends once no object and no window is
// left, after a grace period (5 seconds by default), so that a client that creates
// its next object right after releasing the last one finds the same server.
//
// Windows count through a hook: by default the visible top-level windows of the
// application; the viewer may set its own counter. Whoever opens or closes windows
// calls reevaluate() afterwards; closing the last visible window is noticed on its
// own, and while only windows are left the timer looks at them once a period.
class ServerLifetime : public QObject {
    Q_OBJECT
public:
    using WindowCounter = std::function<int()>;

    explicit ServerLifetime(std::chrono::milliseconds grace = std::chrono::seconds(5), QObject* parent = nullptr);

    void setObjectCount(int objects);
    void setWindowCounter(WindowCounter counter);
    // Looks at objects and windows again, starting or stopping the grace period.
    void reevaluate();

    bool isWaiting() const { return timer_.isActive(); }
    std::chrono::milliseconds grace() const { return grace_; }

signals:
    // The grace period ran out with no object and no window left.
    void idle();

private:
    int windowCount() const;
    void onTimeout();

    std::chrono::milliseconds grace_;
    int objects_ = 0;
    WindowCounter windows_;
    QTimer timer_;
    bool waitingOnWindows_ = false; // the timer runs to look at open windows again
};

} // namespace server
