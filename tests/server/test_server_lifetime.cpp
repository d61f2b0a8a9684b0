#include "BusClient.h"

#include "server/ServerLifetime.h"

#include <QElapsedTimer>

using namespace testbus;
using namespace std::chrono_literals;

// The rule of life without a bus: objects and windows both hold the server.
TEST(ServerLifetime, EndsOneGracePeriodAfterTheLastObjectAndWindowAreGone) {
    ensureApplication();
    server::ServerLifetime lifetime(200ms);
    int windows = 1;
    lifetime.setWindowCounter([&] { return windows; });
    bool idle = false;
    QObject::connect(&lifetime, &server::ServerLifetime::idle, [&] { idle = true; });

    lifetime.setObjectCount(2);
    lifetime.setObjectCount(0); // the objects are gone, a window is still open
    EXPECT_FALSE(waitUntil([&] { return idle; }, 700ms)) << "ended with a window open";

    windows = 0;
    lifetime.setObjectCount(1); // and an object comes back before the window closes
    lifetime.reevaluate();
    EXPECT_FALSE(waitUntil([&] { return idle; }, 500ms)) << "ended with an object alive";

    QElapsedTimer sinceLast;
    sinceLast.start();
    lifetime.setObjectCount(0);
    ASSERT_TRUE(waitUntil([&] { return idle; }, 3s));
    EXPECT_GE(sinceLast.elapsed(), 190) << "ended before its grace period";
}

TEST(ServerLifetime, AWindowClosedUnnoticedStillGetsAFullGracePeriod) {
    ensureApplication();
    server::ServerLifetime lifetime(300ms);
    int windows = 1;
    lifetime.setWindowCounter([&] { return windows; });
    bool idle = false;
    QObject::connect(&lifetime, &server::ServerLifetime::idle, [&] { idle = true; });
    lifetime.setObjectCount(0);
    EXPECT_FALSE(waitUntil([&] { return idle; }, 450ms));
    windows = 0; // nobody calls reevaluate: the periodic look finds it
    QElapsedTimer sinceClose;
    sinceClose.start();
    ASSERT_TRUE(waitUntil([&] { return idle; }, 3s));
    EXPECT_GE(sinceClose.elapsed(), 300) << "the period after the window went was cut short";
}
