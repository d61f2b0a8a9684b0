// SetBitmap(0, w, h) copies the top-left corner of the screen in the shipped server
// when it shows windows on a display (a private Xvfb, started here), and fails as an
// unknown handle does when there is none.

#include "BusClient.h"

#include <QFileInfo>

using namespace testbus;

namespace {

// An X server of the test's own on a display number it picks itself (-displayfd), with
// a white root window, ended with the object.
class PrivateXvfb {
public:
    PrivateXvfb() {
        if (!QFileInfo(QStringLiteral("/usr/bin/Xvfb")).isExecutable())
            return;
        process_.start(QStringLiteral("/usr/bin/Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-wr"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!process_.waitForStarted(10000))
            return;
        // The number comes once the server takes connections.
        waitUntil([&] { return process_.canReadLine() || process_.state() != QProcess::Running; },
                  std::chrono::seconds(20));
        const QString number = QString::fromLatin1(process_.readLine()).trimmed();
        if (!number.isEmpty())
            display_ = QStringLiteral(":") + number;
    }
    ~PrivateXvfb() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }
    const QString& display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

struct Grab {
    bool result = false;
    int width = 0;
    std::vector<int> corners; // blue, green, red of pixel (1, 1) and of (100, 50)
};

Grab grabTheScreen(const QDBusConnection& bus) {
    Grab grab;
    const QString path = createObject(bus, QStringLiteral("Tavrello.clsBitmap"));
    const auto n = [](int v) { return QVariant::fromValue<short>(static_cast<short>(v)); };
    const QDBusMessage set = call(bus, path, ClsBitmapInterface, QStringLiteral("SetBitmap"), {0, n(100), n(50)});
    EXPECT_EQ(set.type(), QDBusMessage::ReplyMessage) << describe(set);
    grab.result = set.arguments().value(0).toBool();
    grab.width = call(bus, path, ClsBitmapInterface, QStringLiteral("GetWidth")).arguments().value(0).toInt();
    if (grab.width == 100)
        for (const auto& [x, s] : {std::pair{1, 1}, std::pair{100, 50}})
            for (int channel = 1; channel <= 3; ++channel)
                grab.corners.push_back(
                    call(bus, path, ClsBitmapInterface, QStringLiteral("GetArray3DVal"), {n(channel), n(x), n(s)})
                        .arguments()
                        .value(0)
                        .toInt());
    call(bus, path, server::names::DispatchInterface, QStringLiteral("Release"));
    return grab;
}

} // namespace

TEST(ScreenOverTheBus, WindowZeroIsTheScreenOnADisplayAndUnknownWithoutOne) {
    ensureApplication();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    {
        ServerProcess offscreen; // the tests' environment: the offscreen platform
        ASSERT_TRUE(offscreen.started());
        const Grab grab = grabTheScreen(bus);
        EXPECT_FALSE(grab.result) << "no screen to copy";
        EXPECT_EQ(grab.width, 0) << "the object stays empty";
    }
    EXPECT_TRUE(waitUntil([&] { return !bus.interface()->isServiceRegistered(server::names::Service).value(); }));

    PrivateXvfb xvfb;
    if (xvfb.display().isEmpty())
        GTEST_SKIP() << "Xvfb could not be started";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ServerProcess onDisplay(5000, environment);
    ASSERT_TRUE(onDisplay.started());
    const Grab grab = grabTheScreen(bus);
    EXPECT_TRUE(grab.result);
    EXPECT_EQ(grab.width, 100);
    EXPECT_EQ(grab.corners, (std::vector<int>{255, 255, 255, 255, 255, 255}))
        << "the white root window, where the failure leaves black";
}
