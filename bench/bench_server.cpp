// The automation server's cost over the in-process engine: call round trips, Compare of
// a 2000 x 1500 pair over the bus (with its difference lists as a(nn)) beside the same
// Compare in process, and an object's create-load-release cycle.
//
// Runs itself in a session bus of its own (dbus-run-session) with `tavrello serve` as a
// child, so `bench/run` needs no bus.

#include "engine/clsBitmap.h"
#include "server/DBusNames.h"
#include "server/WireTypes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace names = server::names;
const QString Iface = QStringLiteral("org.tavrello.Tavrello.clsBitmap");
// A row of 2000 pixels takes 6000 bytes, a multiple of 4, so writeBmp needs no row padding. A
// width that breaks this would need it.
constexpr int W = 2000, H = 1500;

enum class Kind { Sparse, Dense };

// Vertical lines every 97 pixels, horizontal ones every 61 and a family of slanted ones. The
// pattern depends on the coordinates alone, so every run compares the same drawings.
bool drawingInk(int x, int y) {
    return x % 97 == 0 || y % 61 == 0 || (x + 2 * y) % 401 == 0;
}

// Flips ink of the baseline instead of only adding it, so a change on a line removes ink and one
// on blank paper adds it.
bool revisedInk(Kind kind, int x, int y) {
    bool ink = drawingInk(x, y);
    if (kind == Kind::Sparse) {
        for (int i = 0; i < 20; ++i) {
            // Spreads 20 small crosses over the sheet by multiplying and wrapping. For i = 1 the
            // centre is (7919 % 1960 + 20, 104729 % 1460 + 20) = (99, 1089). The margin of 20
            // keeps the arms, 11 pixels to each side, inside the sheet.
            int cx = (i * 7919) % (W - 40) + 20, cy = (i * 104729) % (H - 40) + 20;
            if ((std::abs(x - cx) < 12 && y == cy) || (std::abs(y - cy) < 12 && x == cx))
                ink = !ink;
        }
    } else if ((x + y * W) % 7 == 0) {
        ink = !ink;
    }
    return ink;
}

std::string folder() {
    static std::string f = [] {
        std::string t = "/tmp/tavrello-bench-server-XXXXXX";
        if (!mkdtemp(t.data()))
            std::abort();
        return t;
    }();
    return f;
}

// Builds a 24-bit BMP in memory, white from the 0xFF fill, and then blackens the ink. `kind` has
// no effect when `revised` is false.
std::string writeBmp(const std::string& name, bool revised, Kind kind) {
    const size_t rowBytes = size_t(W) * 3;
    std::vector<uint8_t> file(54 + rowBytes * H, 0xFF);
    // The header's 32-bit fields go through `v` and its 16-bit ones through `s`, copied in the
    // host's byte order, which must be little-endian for BMP. The file size here is 54 + 6000 *
    // 1500 = 9,000,054.
    int32_t v = int32_t(file.size());
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(&file[2], &v, 4);
    std::memset(&file[6], 0, 4);
    v = 54;
    std::memcpy(&file[10], &v, 4);
    v = 40;
    std::memcpy(&file[14], &v, 4);
    std::memcpy(&file[18], &W, 4);
    std::memcpy(&file[22], &H, 4);
    int16_t s = 1;
    std::memcpy(&file[26], &s, 2);
    s = 24;
    std::memcpy(&file[28], &s, 2);
    std::memset(&file[30], 0, 24);
    for (int y = 0; y < H; ++y) {
        // A positive height in the header means the rows are stored bottom up, so y = 0 goes to
        // the last row of the file.
        uint8_t* row = file.data() + 54 + rowBytes * size_t(H - 1 - y);
        for (int x = 0; x < W; ++x)
            if (revised ? revisedInk(kind, x, y) : drawingInk(x, y))
                std::memset(row + 3 * x, 0, 3);
    }
    std::string path = folder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return path;
}

const std::string& baselineFile() {
    static std::string p = writeBmp("base.bmp", false, Kind::Sparse);
    return p;
}
const std::string& revisedFile(Kind kind) {
    // The first call writes both files, whichever kind it asks for. The benchmarks call this ahead
    // of their timed loops.
    static std::string sparse = writeBmp("sparse.bmp", true, Kind::Sparse);
    static std::string dense = writeBmp("dense.bmp", true, Kind::Dense);
    return kind == Kind::Sparse ? sparse : dense;
}

// Blocks until the reply arrives, for at most 60 seconds. Any error ends the whole run, so callers
// can read the reply's arguments without checking its type.
QDBusMessage call(const QString& path, const QString& iface, const QString& member, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(names::Service, path, iface, member);
    m.setArguments(args);
    QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 60000);
    if (r.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(member), qPrintable(r.errorMessage()));
        std::abort();
    }
    return r;
}

// Creates an object in the server and has it load the file. Only the path crosses the bus, not the
// pixels. The object belongs to the caller, who gives it up with Release.
QString loaded(const std::string& file) {
    QString path = call(names::RootPath, names::FactoryInterface, "CreateObject", {"Tavrello.clsBitmap"})
                       .arguments()[0]
                       .value<QDBusObjectPath>()
                       .path();
    call(path, Iface, "SetBitmap2", {QString::fromStdString(file)});
    return path;
}

// Names an object of the server by service and path, the form in which Compare takes its two
// drawings.
QVariant ref(const QString& path) {
    return QVariant::fromValue(server::ObjectRef{names::Service, QDBusObjectPath(path)});
}

void BM_GetWidthRoundTrip(benchmark::State& state) {
    // The library may call this function several times while it settles the number of rounds;
    // being static, the object is created and loaded once.
    static QString path = loaded(baselineFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(call(path, Iface, "GetWidth"));
}
// Real time, because this process mostly waits for the server and its own CPU time would leave out
// the work done there.
BENCHMARK(BM_GetWidthRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same kind of round trip through the general Invoke, which picks the member by number and
// takes the arguments as a list, to set against the direct call above.
void BM_InvokeWidthRoundTrip(benchmark::State& state) {
    static QString path = loaded(baselineFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            call(path, names::DispatchInterface, "Invoke", {int(0x68030004), QVariant::fromValue(QVariantList{})}));
}
BENCHMARK(BM_InvokeWidthRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CompareOverBus(benchmark::State& state) {
    const Kind kind = state.range(0) ? Kind::Dense : Kind::Sparse;
    const QString baseline = loaded(baselineFile()), revised = loaded(revisedFile(kind)),
                  receiver = loaded(revisedFile(kind));
    const QVariant none = QVariant::fromValue(server::DifferencePairs{});
    const QVariantList args{
        ref(revised), ref(baseline), QVariant::fromValue(QDBusVariant(0)), QVariant::fromValue(QDBusVariant(0)), none,
        none,         0xFFFFFF};
    size_t entries = 0;
    for (auto _ : state) {
        // Compare blanks its receiver, which does not change the lists: the same receiver serves every round.
        QDBusMessage r = call(receiver, Iface, "Compare", args);
        // Decoding the two lists from the reply is inside the timed loop on purpose of the
        // measure: a client pays for it as well as for the transfer.
        auto added = qdbus_cast<server::DifferencePairs>(r.arguments()[3].value<QDBusArgument>());
        auto removed = qdbus_cast<server::DifferencePairs>(r.arguments()[4].value<QDBusArgument>());
        entries = size_t(added.size() + removed.size());
    }
    state.counters["entries"] = double(entries);
    // Without this, every call of the function would leave three loaded bitmaps in the server.
    for (const auto& p : {baseline, revised, receiver})
        call(p, names::DispatchInterface, "Release");
}
BENCHMARK(BM_CompareOverBus)->Arg(0)->Arg(1)->ArgName("dense")->UseRealTime()->Unit(benchmark::kMillisecond);

// Takes the same files and the same order of drawings as BM_CompareOverBus, so for equal arguments
// the difference between the two is what the bus adds.
void BM_CompareInProcess(benchmark::State& state) {
    const Kind kind = state.range(0) ? Kind::Dense : Kind::Sparse;
    engine::clsBitmap baseline, revised, receiver;
    baseline.SetBitmap2(baselineFile());
    revised.SetBitmap2(revisedFile(kind));
    receiver.SetBitmap2(revisedFile(kind));
    automation::Variant add, remove, added, removed;
    for (auto _ : state)
        receiver.Compare(&revised, &baseline, add, remove, added, removed);
}
BENCHMARK(BM_CompareInProcess)->Arg(0)->Arg(1)->ArgName("dense")->Unit(benchmark::kMillisecond);

void BM_CreateLoadRelease(benchmark::State& state) {
    for (auto _ : state) {
        QString path = loaded(baselineFile());
        // Released within the round, so the server does not gather one more bitmap per round.
        call(path, names::DispatchInterface, "Release");
    }
}
BENCHMARK(BM_CreateLoadRelease)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The variable tells the second start from the first. The first sets it and replaces itself
    // with dbus-run-session, which starts this program again with the same arguments; the second
    // finds it set and goes on below.
    if (!std::getenv("TAVRELLO_BENCH_OWN_BUS")) {
        setenv("TAVRELLO_BENCH_OWN_BUS", "1", 1);
        std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        // Reached only when execvp fails, as it does not return otherwise.
        std::perror("dbus-run-session");
        return 1;
    }
    QCoreApplication app(argc, argv);
    // Must come before the first call that carries an object reference or a difference list, since
    // QtDBus can only marshal registered types.
    server::registerWireTypes();
    QProcess serve;
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serve.start(QStringLiteral(TAVRELLO_EXE), {"serve", "--grace", "60000"});
    // The server takes its name on the bus some time after its process starts, so this polls every
    // 10 ms, up to 400 times or about 4 seconds.
    for (int i = 0; i < 400 && !QDBusConnection::sessionBus().interface()->isServiceRegistered(names::Service).value();
         ++i)
        QThread::msleep(10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    serve.kill();
    // Waits for the killed child to end, so that `serve` is not destroyed with its process still
    // running.
    serve.waitForFinished(5000);
    return 0;
}
