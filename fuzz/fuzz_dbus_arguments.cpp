// libFuzzer target for the automation server's decoding of D-Bus calls: each input is
// up to four method calls, built from its bytes with arguments of any D-Bus type
// (nested variants, arrays, structures, maps, object references, difference lists),
// sent over a real session bus to the server of this process and answered by it. Any
// answer, a result or an error, is right; a crash, a sanitizer report, a call that is
// not answered within the time limit or a server that stops answering is a fault.
//
// Needs a session bus of its own: run under `dbus-run-session --` (scripts/fuzz and
// the regression test do). The server runs in a private folder, and no string reaches
// it with a "/": the file names that calls are given stay inside that folder.
//
// Input, per call: target (factory, bitmap A loaded with a 4 x 2 picture, bitmap B
// empty, a path never made, other paths), interface, member (an index into the known
// names, or a string), the number of arguments, then each argument as a tag byte and
// its payload (see `Builder::value`).

#include "engine/clsBitmap.h"
#include "server/AutomationServer.h"
#include "server/DBusNames.h"
#include "server/WireTypes.h"
#include "server/clsBitmapExporter.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace names = server::names;

constexpr int kMaxCalls = 4;
constexpr int kMaxArguments = 10;
constexpr int kMaxDepth = 4;
constexpr int kReplyTimeoutMs = 20000;

const char* const kClsBitmapMembers[] = {
    "GetBMPSource",  "SetBMPSource",   "GetImageDC",    "GetWidth",           "GetHeight",   "GetArray3DVal",
    "SetArray3DVal", "GetBMInfo",      "GetArray3D",    "SetBitmap",          "Compare",     "Overlay",
    "OverlayAdded",  "OverlayRemoved", "ZoomBitmap",    "ZoomBitmap2",        "CreateCBF",   "CreateGIF",
    "CreateBMP",     "DisplayImage",   "DisplayImage2", "DisplayZoomedImage", "SaveCompare", "LoadPicWithImage",
    "SetBitmap2"};
const char* const kDispatchMembers[] = {"Invoke", "GetIDsOfNames", "Release"};
const char* const kPropertiesMembers[] = {"Get", "Set", "GetAll"};
const char* const kFactoryMembers[] = {"CreateObject"};
const char* const kIntrospectableMembers[] = {"Introspect"};

struct Interface {
    QString name;
    const char* const* members;
    size_t count;
};

const Interface& interfaceAt(uint8_t index) {
    static const Interface kInterfaces[] = {
        {QStringLiteral("org.tavrello.Tavrello.clsBitmap"), kClsBitmapMembers, std::size(kClsBitmapMembers)},
        {names::DispatchInterface, kDispatchMembers, std::size(kDispatchMembers)},
        {names::PropertiesInterface, kPropertiesMembers, std::size(kPropertiesMembers)},
        {names::FactoryInterface, kFactoryMembers, std::size(kFactoryMembers)},
        {QStringLiteral("org.freedesktop.DBus.Introspectable"), kIntrospectableMembers,
         std::size(kIntrospectableMembers)},
        {QString(), kClsBitmapMembers, std::size(kClsBitmapMembers)}, // no interface given
    };
    return kInterfaces[index % std::size(kInterfaces)];
}

// The server and its client in this process, made at the first input.
struct Harness {
    QDBusConnection server = QDBusConnection(QStringLiteral("none"));
    QDBusConnection client = QDBusConnection(QStringLiteral("none"));
    server::AutomationServer* automation = nullptr;
    QString serverName;
    QString folder;
    // TAVRELLO_FUZZ_TRACE=1: each call and its answer on standard error, for writing
    // a regression input by hand.
    bool trace = qEnvironmentVariableIsSet("TAVRELLO_FUZZ_TRACE");

    static Harness& instance() {
        static Harness* h = [] {
            static int argc = 1;
            static char name[] = "fuzz_dbus_arguments";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
            auto* harness = new Harness;
            harness->start();
            return harness;
        }();
        return *h;
    }

    void start() {
        char pattern[] = "/tmp/tavrello-fuzz-dbus-XXXXXX";
        if (!::mkdtemp(pattern) || ::chdir(pattern) != 0) {
            std::fprintf(stderr, "fuzz_dbus_arguments: no private folder\n");
            std::exit(1);
        }
        folder = QString::fromLatin1(pattern);
        server::registerWireTypes();
        engine::registerEngineClasses();
        server::registerClsBitmapExporter();
        server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fuzz-server"));
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fuzz-client"));
        if (!server.isConnected() || !client.isConnected()) {
            std::fprintf(stderr, "fuzz_dbus_arguments: no session bus; run it under dbus-run-session --\n");
            std::exit(1);
        }
        automation = new server::AutomationServer(server);
        QString error;
        if (!automation->start(QString(), &error)) {
            std::fprintf(stderr, "fuzz_dbus_arguments: %s\n", qPrintable(error));
            std::exit(1);
        }
        serverName = server.baseService();
        // The picture bitmap A is loaded with: 4 x 2 white pixels but one.
        static const uint8_t bmp[54] = {'B', 'M', 78, 0, 0,  0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
                                        40,  0,   0,  0, 4,  0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0, // size, 24 bits
                                        0,   0,   0,  0, 24, 0, 0, 0};                          // the rest zero
        FILE* f = std::fopen("picture.bmp", "wb");
        if (!f) {
            std::fprintf(stderr, "fuzz_dbus_arguments: cannot write picture.bmp\n");
            std::exit(1);
        }
        std::fwrite(bmp, 1, sizeof bmp, f);
        for (int i = 0; i < 24; ++i)
            std::fputc(i == 4 ? 0 : 0xFF, f);
        std::fclose(f);
        // A FIFO by a name inputs can give: a reader must refuse it, never wait on it.
        ::mkfifo("pipe.bmp", 0600);
    }

    QDBusMessage call(const QString& path, const QString& iface, const QString& member, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(serverName, path, iface, member);
        m.setArguments(args);
        QDBusPendingCall pending = client.asyncCall(m, kReplyTimeoutMs);
        if (!pending.isFinished()) {
            QDBusPendingCallWatcher watcher(pending);
            QEventLoop loop;
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return pending.reply();
    }

    QString create() {
        const QDBusMessage r = call(names::RootPath, names::FactoryInterface, QStringLiteral("CreateObject"),
                                    {QStringLiteral("Tavrello.clsBitmap")});
        if (r.type() != QDBusMessage::ReplyMessage) {
            std::fprintf(stderr, "fuzz_dbus_arguments: the server stopped answering: %s\n",
                         qPrintable(r.errorMessage()));
            std::abort();
        }
        return r.arguments().value(0).value<QDBusObjectPath>().path();
    }
};

// Reads the input a byte at a time; past its end every read is 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <typename T> T number() {
        T v{};
        uint8_t raw[sizeof(T)] = {};
        for (auto& b : raw)
            b = byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
    // Text of up to 255 bytes; a "/" becomes "_", so that no file name leaves the folder.
    QString text() {
        const uint8_t length = byte();
        std::string s;
        for (uint8_t i = 0; i < length && !atEnd(); ++i) {
            const char c = static_cast<char>(byte());
            s += c == '/' ? '_' : c;
        }
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Builds the arguments of one call.
class Builder {
public:
    Builder(Bytes& in, const Harness& harness, const QString& bitmapA, const QString& bitmapB, int32_t imageDC)
        : in_(in), harness_(harness), a_(bitmapA), b_(bitmapB), imageDC_(imageDC) {}

    QString path(uint8_t choice) const {
        switch (choice % 6) {
        case 0:
            return names::RootPath;
        case 1:
            return a_;
        case 2:
            return b_;
        case 3:
            return names::RootPath + QStringLiteral("/clsBitmap/999999"); // never made
        case 4:
            return QStringLiteral("/");
        default:
            return names::RootPath + QStringLiteral("/clsBitmap");
        }
    }

    // One argument: a tag byte, then its payload.
    QVariant value(int depth = 0) {
        const uint8_t tag = in_.byte();
        switch (depth >= kMaxDepth ? tag % 12 : tag % 24) {
        case 0:
            return QVariant::fromValue<uchar>(in_.byte());
        case 1:
            return QVariant(bool(in_.byte() & 1));
        case 2:
            return QVariant::fromValue<short>(in_.number<int16_t>());
        case 3:
            return QVariant::fromValue<ushort>(in_.number<uint16_t>());
        case 4:
            return QVariant(in_.number<int32_t>());
        case 5:
            return QVariant(in_.number<uint32_t>());
        case 6:
            return QVariant::fromValue<qlonglong>(in_.number<int64_t>());
        case 7:
            return QVariant::fromValue<qulonglong>(in_.number<uint64_t>());
        case 8:
            return QVariant(in_.number<double>());
        case 9:
            return QVariant(in_.text());
        case 10: // a 16-bit number that is often a size: up to 32767
            return QVariant::fromValue<short>(static_cast<short>(in_.number<uint16_t>() & 0x7FFF));
        case 11: // bitmap A's device context, the handle a client would pass
            return QVariant(imageDC_);
        case 12:
            return QVariant::fromValue(QDBusVariant(value(depth + 1)));
        case 13: {
            QVariantList list;
            for (uint8_t n = in_.byte() % 6; n > 0 && !in_.atEnd(); --n)
                list << QVariant::fromValue(QDBusVariant(value(depth + 1)));
            return QVariant::fromValue(list);
        }
        case 14: {
            const uint8_t who = in_.byte();
            const QString bus = who % 4 == 0   ? harness_.serverName
                                : who % 4 == 1 ? QString()
                                : who % 4 == 2 ? QStringLiteral("org.example.Other")
                                               : harness_.client.baseService();
            return QVariant::fromValue(server::ObjectRef{bus, QDBusObjectPath(path(in_.byte()))});
        }
        case 15: {
            server::DifferencePairs pairs;
            for (uint8_t n = in_.byte(); n > 0 && !in_.atEnd(); --n)
                pairs.push_back({in_.number<int16_t>(), in_.number<int16_t>()});
            return QVariant::fromValue(pairs);
        }
        case 16: {
            QStringList list;
            for (uint8_t n = in_.byte() % 8; n > 0 && !in_.atEnd(); --n)
                list << in_.text();
            return QVariant(list);
        }
        case 17: {
            QByteArray bytes;
            for (uint8_t n = in_.byte(); n > 0 && !in_.atEnd(); --n)
                bytes += static_cast<char>(in_.byte());
            return QVariant(bytes);
        }
        case 18: {
            QVariantMap map;
            for (uint8_t n = in_.byte() % 4; n > 0 && !in_.atEnd(); --n)
                map.insert(in_.text(), value(depth + 1));
            return QVariant(map);
        }
        case 19: { // a structure of any members
            QDBusArgument structure;
            structure.beginStructure();
            for (uint8_t n = 1 + in_.byte() % 4; n > 0; --n)
                appendPlain(structure);
            structure.endStructure();
            return QVariant::fromValue(structure);
        }
        case 20: {
            server::BitmapInfoRecord record;
            auto* raw = reinterpret_cast<uint8_t*>(&record.info);
            for (size_t i = 0; i < sizeof record.info; ++i)
                raw[i] = in_.byte();
            return QVariant::fromValue(record);
        }
        case 21:
            return QVariant::fromValue(QDBusObjectPath(path(in_.byte())));
        case 22: {
            static const char* const kSignatures[] = {"s", "v", "a(nn)", "(so)", "ai", ""};
            return QVariant::fromValue(QDBusSignature(QString::fromLatin1(kSignatures[in_.byte() % 6])));
        }
        default: { // an array of structures, the shape of a difference list with other members
            QDBusArgument array;
            const uint8_t kind = in_.byte() % 3;
            array.beginArray(kind == 0   ? QMetaType::fromType<int>()
                             : kind == 1 ? QMetaType::fromType<short>()
                                         : QMetaType::fromType<QString>());
            for (uint8_t n = in_.byte() % 8; n > 0 && !in_.atEnd(); --n) {
                if (kind == 0)
                    array << in_.number<int32_t>();
                else if (kind == 1)
                    array << static_cast<short>(in_.number<int16_t>());
                else
                    array << in_.text();
            }
            array.endArray();
            return QVariant::fromValue(array);
        }
        }
    }

private:
    void appendPlain(QDBusArgument& out) {
        switch (in_.byte() % 6) {
        case 0:
            out << static_cast<short>(in_.number<int16_t>());
            break;
        case 1:
            out << in_.number<int32_t>();
            break;
        case 2:
            out << in_.text();
            break;
        case 3:
            out << in_.number<double>();
            break;
        case 4:
            out << QDBusObjectPath(path(in_.byte()));
            break;
        default:
            out << QDBusVariant(QVariant(in_.number<int32_t>()));
            break;
        }
    }

    Bytes& in_;
    const Harness& harness_;
    QString a_, b_;
    int32_t imageDC_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = Harness::instance();
    // Fresh objects for every input, so that one input never sees what another did.
    const QString a = h.create();
    const QString b = h.create();
    h.call(a, QStringLiteral("org.tavrello.Tavrello.clsBitmap"), QStringLiteral("SetBitmap2"),
           {QStringLiteral("picture.bmp")});
    const int32_t imageDC =
        h.call(a, QStringLiteral("org.tavrello.Tavrello.clsBitmap"), QStringLiteral("GetImageDC"), {})
            .arguments()
            .value(0)
            .toInt();

    Bytes in(data, size);
    Builder build(in, h, a, b, imageDC);
    for (int call = 0; call < kMaxCalls && !in.atEnd(); ++call) {
        const QString path = build.path(in.byte());
        const Interface& iface = interfaceAt(in.byte());
        const uint8_t memberChoice = in.byte();
        const QString member = memberChoice == 0xFF ? in.text().replace(QLatin1Char('.'), QLatin1Char('_'))
                                                    : QString::fromLatin1(iface.members[memberChoice % iface.count]);
        QVariantList args;
        for (int n = in.byte() % (kMaxArguments + 1); n > 0; --n)
            args << build.value();
        if (member.isEmpty())
            continue;
        const QDBusMessage reply = h.call(path, iface.name, member, args);
        if (h.trace)
            std::fprintf(stderr, "%s %s.%s, %lld arguments -> %s %s\n", qPrintable(path), qPrintable(iface.name),
                         qPrintable(member), static_cast<long long>(args.size()),
                         qPrintable(reply.type() == QDBusMessage::ErrorMessage ? reply.errorName()
                                                                               : "(" + reply.signature() + ")"),
                         qPrintable(reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString()));
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            std::fprintf(stderr, "fuzz_dbus_arguments: %s.%s was not answered\n", qPrintable(iface.name),
                         qPrintable(member));
            std::abort();
        }
    }
    for (const QString& path : {a, b})
        h.call(path, names::DispatchInterface, QStringLiteral("Release"), {});
    // Files the calls wrote go with each input.
    QDir folder(h.folder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (name != QLatin1String("picture.bmp"))
            folder.remove(name);
    return 0;
}
