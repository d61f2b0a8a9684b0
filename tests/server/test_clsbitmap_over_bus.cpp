/*
 * Checks that a clsBitmap used through D-Bus behaves like the engine class used directly. Small
 * ASCII pictures are written to files; the server loads them over the bus while EngineCompare
 * loads the same files in this process, and the two sets of results are compared. Members are
 * reached by name, as D-Bus properties and by dispatch id through Invoke. Further tests cover
 * by-reference arguments, name lookup, a table of failing calls after which the server must still
 * answer, and drawing results sent back and forth.
 */
#include "BusClient.h"

#include "engine/clsBitmap.h"
#include "support/BmpFixture.h"
#include "support/Fifo.h"

#include <cstring>

using namespace testbus;
using automation::Variant;
using server::DifferencePairs;
using testsupport::TempDir;
using testsupport::writeAsciiBmp;
namespace names = server::names;

namespace {

// Drawing 1 and drawing 2: a removal at (3, 1), additions at (4, 1), (8, 2) and (1, 3),
// and a pixel red in one and black in the other that is neither.
struct Pair {
    // dir has to stay the first member: members are initialised in declaration order, and both
    // files are written into it.
    TempDir dir;
    // Columns and rows count from 1 at the top left, so the # in the first row here is the removal
    // (3, 1). In the second picture g in row 2 is the addition (8, 2). Column 5 of row 2 is r here
    // and # there, the pixel that counts as neither.
    QString baseline = QString::fromStdString(writeAsciiBmp(dir, "base.bmp", {"..#.....", "....r...", "........"}));
    QString revised = QString::fromStdString(writeAsciiBmp(dir, "new.bmp", {"...#....", "....#..g", "#......."}));
};

// Plain pairs can be compared with == and are printed by the test library when they differ. The
// order of the list is kept, so order counts in the comparisons.
std::vector<std::pair<int, int>> pairsOf(const DifferencePairs& list) {
    std::vector<std::pair<int, int>> out;
    for (const auto& p : list)
        out.emplace_back(p.x, p.y);
    return out;
}

std::vector<std::pair<int, int>> pairsOf(const Variant& list) {
    // The cast is unchecked, so the Variant must hold a DifferenceList, as the lists filled in by
    // Compare do.
    const auto& d = static_cast<const automation::DifferenceList&>(*list.array());
    std::vector<std::pair<int, int>> out;
    for (const auto& e : d.entries())
        out.emplace_back(e.x, e.y);
    return out;
}

// What the engine gives in this process for the same files.
struct EngineCompare {
    // The receiver is a third bitmap, loaded like draw2, because Compare blanks the object it is
    // called on. The -7 colours equal those the first test sends over the bus, so both compares
    // start from the same input.
    engine::clsBitmap draw1, draw2, receiver;
    Variant addColor = Variant::fromInt32(-7), removeColor = Variant::fromInt32(-7), added, removed;
    explicit EngineCompare(const Pair& pair) {
        draw1.SetBitmap2(pair.baseline.toStdString());
        draw2.SetBitmap2(pair.revised.toStdString());
        receiver.SetBitmap2(pair.revised.toStdString());
        receiver.Compare(&draw2, &draw1, addColor, removeColor, added, removed);
    }
};

class ClsBitmapOverTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(server_.started());
    }
    // Returns the object path even when loading fails: ASSERT macros need a void function, so a
    // failure is only recorded here and the test goes on with the path.
    QString loaded(const QString& file) {
        QString path = createObject(bus_, QStringLiteral("Tavrello.clsBitmap"));
        QDBusMessage r = call(bus_, path, ClsBitmapInterface, QStringLiteral("SetBitmap2"), {file});
        EXPECT_EQ(r.arguments().value(0), QVariant(true)) << describe(r);
        return path;
    }
    // Invoke takes the dispatch id and one array holding the call's arguments. Wrapping the list
    // in a single QVariant keeps it one D-Bus argument; passed bare, its elements would be spread
    // out as arguments of Invoke itself.
    QDBusMessage invoke(const QString& path, int32_t dispid, const QVariantList& args) {
        QVariantList wrapped;
        for (const auto& a : args)
            wrapped << a;
        return call(bus_, path, names::DispatchInterface, QStringLiteral("Invoke"),
                    {dispid, QVariant::fromValue(wrapped)});
    }
    // The lookup result is dereferenced at once, so the name must be in the engine's table. Ids
    // come from there and not from copies in the tests.
    static int32_t dispid(const char* name) { return engine::clsBitmap::Table().findByName(name)->dispid; }

    QDBusConnection bus_ = QDBusConnection::sessionBus();
    ServerProcess server_;
};

} // namespace

TEST_F(ClsBitmapOverTheBus, MembersByNameAndByDispatchIdGiveTheEngineResults) {
    Pair pair;
    // Computed before any bus call, from the same two files, as the expected values for the rest
    // of the test.
    EngineCompare local(pair);
    const QString draw1 = loaded(pair.baseline), draw2 = loaded(pair.revised);

    // Properties: as methods, as D-Bus properties and through Invoke.
    EXPECT_EQ(call(bus_, draw1, ClsBitmapInterface, "GetWidth").arguments().value(0), QVariant(8));
    // Properties.Get returns its value inside a D-Bus variant, and Invoke does the same with its
    // result, so both need unwrap. A direct method such as GetWidth returns the bare value.
    QDBusMessage height = call(bus_, draw1, names::PropertiesInterface, "Get", {ClsBitmapInterface, "Height"});
    EXPECT_EQ(unwrap(height.arguments().value(0)), QVariant(3)) << describe(height);
    QDBusMessage width = invoke(draw1, dispid("Width"), {});
    EXPECT_EQ(unwrap(width.arguments().value(0)), QVariant(8)) << describe(width);

    QDBusMessage info = call(bus_, draw1, ClsBitmapInterface, "GetBMInfo");
    // The first inner struct has the eleven header fields of a BITMAPINFO, the second the four
    // bytes of one colour entry: 40 + 4 = 44 bytes. With no padding between them, memcmp can
    // compare the whole record.
    ASSERT_EQ(info.signature(), "((iiinniiiiii)(yyyy))") << describe(info);
    auto remote = demarshal<server::BitmapInfoRecord>(info.arguments().value(0));
    gdi::BITMAPINFO expected = local.draw1.BMInfo();
    EXPECT_EQ(std::memcmp(&remote.info, &expected, sizeof expected), 0);
    auto viaInvoke = demarshal<server::BitmapInfoRecord>(invoke(draw1, dispid("BMInfo"), {}).arguments().value(0));
    EXPECT_EQ(std::memcmp(&viaInvoke.info, &expected, sizeof expected), 0);

    // Every byte of the array, by name; a few through Invoke, where the byte is a y.
    for (short s = 1; s <= 3; ++s)
        for (short x = 1; x <= 8; ++x)
            for (short i = 1; i <= 3; ++i) {
                // The indexes are wrapped as short so that they travel as D-Bus type n; a plain
                // int would go as i. The order is colour byte, column, row, which makes 3 x 8 x 3
                // = 72 calls.
                QDBusMessage r = call(bus_, draw2, ClsBitmapInterface, "GetArray3DVal",
                                      {QVariant::fromValue(i), QVariant::fromValue(x), QVariant::fromValue(s)});
                ASSERT_EQ(r.arguments().value(0).value<uchar>(), local.draw2.Array3DVal(i, x, s))
                    << "Array3DVal(" << i << ", " << x << ", " << s << "): " << describe(r);
            }
    // Here the indexes are plain ints, so Invoke has to convert them itself. Column 5 of the
    // middle row is the black pixel of the revised picture.
    QDBusMessage byte = invoke(draw2, dispid("Array3DVal"), {3, 5, 2});
    EXPECT_EQ(unwrap(byte.arguments().value(0)).value<uchar>(), local.draw2.Array3DVal(3, 5, 2)) << describe(byte);

    // Compare by name: the result and the four by-reference results in the reply.
    const QString receiver = loaded(pair.revised);
    // Drawing 2 goes first and drawing 1 second, as in EngineCompare; swapped, additions and
    // removals would change places.
    QDBusMessage r = call(bus_, receiver, ClsBitmapInterface, "Compare",
                          {objectArg(draw2), objectArg(draw1), variantArg(-7), variantArg(-7),
                           QVariant::fromValue(DifferencePairs{}), QVariant::fromValue(DifferencePairs{}), 0xFFFFFF});
    // b is the return value; the two variants are the colours and the two arrays the added and
    // removed lists. The bitmaps and the background colour are passed by value and do not come
    // back.
    ASSERT_EQ(r.signature(), "bvva(nn)a(nn)") << describe(r);
    EXPECT_EQ(r.arguments()[0], QVariant(false));
    EXPECT_EQ(unwrap(r.arguments()[1]), QVariant(local.addColor.toInt32()));
    EXPECT_EQ(unwrap(r.arguments()[2]), QVariant(local.removeColor.toInt32()));
    EXPECT_EQ(pairsOf(demarshal<DifferencePairs>(r.arguments()[3])), pairsOf(local.added));
    EXPECT_EQ(pairsOf(demarshal<DifferencePairs>(r.arguments()[4])), pairsOf(local.removed));
    // A literal list guards against both sides being wrong in the same way, for instance both
    // empty. It also fixes the order, row by row from the top, and shows that (5, 2), red against
    // black, is left out.
    EXPECT_EQ(pairsOf(local.added), (std::vector<std::pair<int, int>>{{4, 1}, {8, 2}, {1, 3}}));
    // The receiver is blank afterwards, in the server as in the engine.
    EXPECT_EQ(call(bus_, receiver, ClsBitmapInterface, "GetArray3DVal",
                   {QVariant::fromValue<short>(1), QVariant::fromValue<short>(4), QVariant::fromValue<short>(3)})
                  .arguments()
                  .value(0)
                  .value<uchar>(),
              255);

    // The same through Invoke on a fresh receiver: every argument comes back, in order.
    const QString receiver2 = loaded(pair.revised);
    // A fresh receiver is needed because the first one was blanked by its Compare. The colours are
    // bare ints and the lists empty generic arrays, so the server must convert them by the
    // member's own parameters.
    QDBusMessage byId = invoke(
        receiver2, dispid("Compare"),
        {objectArg(draw2), objectArg(draw1), -7, -7, QVariant(QVariantList{}), QVariant(QVariantList{}), 0xFFFFFF});
    ASSERT_EQ(byId.type(), QDBusMessage::ReplyMessage) << describe(byId);
    // Element 0 of the reply is the return value, element 1 the argument list. That list includes
    // the two bitmaps, so the colours sit at 2 and 3 and the difference lists at 4 and 5.
    const QVariantList back = demarshal<QVariantList>(byId.arguments()[1]);
    ASSERT_EQ(back.size(), 7);
    EXPECT_EQ(unwrap(back[2]), QVariant(local.addColor.toInt32()));
    EXPECT_EQ(unwrap(back[3]), QVariant(local.removeColor.toInt32()));
    EXPECT_EQ(pairsOf(demarshal<DifferencePairs>(back[4])), pairsOf(local.added));
    EXPECT_EQ(pairsOf(demarshal<DifferencePairs>(back[5])), pairsOf(local.removed));
}

TEST_F(ClsBitmapOverTheBus, UntouchedByReferenceArgumentsComeBackAsSent) {
    Pair pair;
    // The same file is loaded three times, so there is no difference to report and Compare has no
    // reason to set the colours. A string and a boolean are sent in their place to show that even
    // values that are no colours return with their type.
    const QString a = loaded(pair.baseline), b = loaded(pair.baseline), receiver = loaded(pair.baseline);
    QDBusMessage r =
        call(bus_, receiver, ClsBitmapInterface, "Compare",
             {objectArg(a), objectArg(b), variantArg(QStringLiteral("kept")), variantArg(true),
              QVariant::fromValue(DifferencePairs{{9, 9}}), QVariant::fromValue(DifferencePairs{}), 0xFFFFFF});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << describe(r);
    EXPECT_EQ(unwrap(r.arguments()[1]), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(unwrap(r.arguments()[2]), QVariant(true));
    // The lists are replaced whatever was sent: empty lists are empty arrays.
    EXPECT_TRUE(demarshal<DifferencePairs>(r.arguments()[3]).isEmpty());
    // This list was sent empty; the one before it held {9, 9}, so its emptiness shows a real
    // replacement.
    EXPECT_TRUE(demarshal<DifferencePairs>(r.arguments()[4]).isEmpty());

    // A writable property written both ways, and an indexed one.
    call(bus_, a, ClsBitmapInterface, "SetBMPSource", {1234});
    // The value is changed by method and then by property, with a different number each time, so a
    // write that did nothing would show up.
    EXPECT_EQ(call(bus_, a, ClsBitmapInterface, "GetBMPSource").arguments().value(0), QVariant(1234));
    call(bus_, a, names::PropertiesInterface, "Set", {ClsBitmapInterface, "BMPSource", variantArg(77)});
    EXPECT_EQ(
        unwrap(call(bus_, a, names::PropertiesInterface, "Get", {ClsBitmapInterface, "BMPSource"}).arguments()[0]),
        QVariant(77));
    const QVariantList at{QVariant::fromValue<short>(2), QVariant::fromValue<short>(1), QVariant::fromValue<short>(3)};
    // An indexed property takes its indexes first and the new value last. The value is sent as
    // uchar, D-Bus type y, and the read back uses the same indexes.
    QDBusMessage set =
        call(bus_, a, ClsBitmapInterface, "SetArray3DVal", at + QVariantList{QVariant::fromValue<uchar>(42)});
    ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << describe(set);
    EXPECT_EQ(call(bus_, a, ClsBitmapInterface, "GetArray3DVal", at).arguments().value(0).value<uchar>(), 42);
}

TEST_F(ClsBitmapOverTheBus, GetIDsOfNamesAnswersFromTheDispatchTable) {
    const QString path = createObject(bus_, "Tavrello.clsBitmap");
    // Walks the engine's own table, so a member added there is covered without a change here.
    for (const auto& m : engine::clsBitmap::Table().members()) {
        QDBusMessage r =
            call(bus_, path, names::DispatchInterface, "GetIDsOfNames", {QStringList{QString::fromStdString(m.name)}});
        EXPECT_EQ(demarshal<QList<int>>(r.arguments().value(0)), QList<int>{m.dispid}) << m.name << ": " << describe(r);
    }
    // Names are matched without regard to case; parameter names give their positions.
    QDBusMessage r =
        call(bus_, path, names::DispatchInterface, "GetIDsOfNames", {QStringList{"compare", "BGColor", "BMP"}});
    // The first name is the member and the others are its parameters, numbered from 0: BMP is the
    // first of Compare's seven, BGColor the last, hence 6.
    EXPECT_EQ(demarshal<QList<int>>(r.arguments().value(0)), (QList<int>{dispid("Compare"), 6, 0})) << describe(r);
}

TEST_F(ClsBitmapOverTheBus, BadCallsAreErrorsWithTheNumberFirstAndTheServerGoesOn) {
    Pair pair;
    const QString bitmap = loaded(pair.baseline);
    // A named connection gets a unique bus name of its own, so the server sees a second client.
    // sessionBus() would hand back the connection that bus_ already holds.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-client");
    const QString foreign = createObject(other, "Tavrello.clsBitmap");
    // Created and released at once, which leaves a path that was valid but no longer has an object
    // behind it.
    const QString dead = createObject(bus_, "Tavrello.clsBitmap");
    call(bus_, dead, names::DispatchInterface, "Release");
    const QVariant noList = QVariant::fromValue(DifferencePairs{});
    // Only the first bitmap varies and the remaining arguments are valid, so an error can be laid
    // to that one reference.
    auto compareWith = [&](const QVariant& bmp) {
        return QVariantList{bmp, objectArg(bitmap), variantArg(0), variantArg(0), noList, noList, 0xFFFFFF};
    };
    const QVariant shortIndex = QVariant::fromValue<short>(1);
    // A FIFO held the single-threaded server in open() for ever, and every client with it.
    const testsupport::Fifo fifo(pair.dir.file("pipe.bmp"));
    const int32_t ownDC = call(bus_, bitmap, ClsBitmapInterface, "GetImageDC").arguments().value(0).toInt();
    // The largest short: 32767 x 32767 is 1,073,676,289 pixels, about 4.3 GB at four bytes each.
    const QVariant largest = QVariant::fromValue<short>(32767);

    // error is the part after names::ErrorPrefix in the D-Bus error name, messageStart the number
    // that opens the message text, and what labels the case when it fails.
    struct Case {
        const char* what;
        QString path, iface, member;
        QVariantList args;
        QString error;
        const char* messageStart;
    };
    // Most cases share one bitmap, so a case added here must fail without changing it: its width
    // is read again after the loop.
    const Case cases[] = {
        {"wrong argument type", bitmap, ClsBitmapInterface, "SetBitmap2", {5}, "Basic13", "13: "},
        {"too few arguments", bitmap, ClsBitmapInterface, "SetBitmap", {5}, "Basic13", "13: "},
        {"a bitmap argument on another bus name", bitmap, ClsBitmapInterface, "Compare",
         compareWith(QVariant::fromValue(server::ObjectRef{"org.example.Other", QDBusObjectPath(bitmap)})), "Basic13",
         "13: "},
        {"a bitmap argument that was released", bitmap, ClsBitmapInterface, "Compare", compareWith(objectArg(dead)),
         "Basic13", "13: "},
        {"a bitmap argument that is the factory", bitmap, ClsBitmapInterface, "Compare",
         compareWith(objectArg(names::RootPath)), "Basic13", "13: "},
        {"Nothing as a bitmap argument", bitmap, ClsBitmapInterface, "Compare",
         compareWith(QVariant::fromValue(server::ObjectRef{"", QDBusObjectPath("/")})), "Basic91", "91: "},
        {"index out of range",
         bitmap,
         ClsBitmapInterface,
         "GetArray3DVal",
         {QVariant::fromValue<short>(4), shortIndex, shortIndex},
         "Basic9",
         "9: "},
        {"missing file",
         bitmap,
         ClsBitmapInterface,
         "SetBitmap2",
         {pair.dir.file("none.bmp").c_str()},
         "Basic53",
         "53: "},
        {"a FIFO", bitmap, ClsBitmapInterface, "SetBitmap2", {fifo.path().c_str()}, "Basic53", "53: "},
        {"4.3 GB of pixels from its own device context",
         bitmap,
         ClsBitmapInterface,
         "SetBitmap",
         {ownDC, largest, largest},
         "Basic7",
         "7: "},
        {"unknown member name", bitmap, ClsBitmapInterface, "Frobnicate", {}, "HResult80020006", "0x80020006: "},
        {"unknown property",
         bitmap,
         names::PropertiesInterface,
         "Get",
         {ClsBitmapInterface, "Depth"},
         "HResult80020006",
         "0x80020006: "},
        {"unknown name in GetIDsOfNames",
         bitmap,
         names::DispatchInterface,
         "GetIDsOfNames",
         {QStringList{"Frobnicate"}},
         "HResult80020006",
         "0x80020006: "},
        {"unknown dispatch id",
         bitmap,
         names::DispatchInterface,
         "Invoke",
         {0x12345, QVariant::fromValue(QVariantList{})},
         "HResult80020003",
         "0x80020003: "},
        {"a D-Bus type that is no automation value",
         bitmap,
         names::DispatchInterface,
         "Invoke",
         {dispid("SetBitmap2"), QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusObjectPath("/x"))})},
         "Basic13",
         "13: "},
        {"unknown program id",
         names::RootPath,
         names::FactoryInterface,
         "CreateObject",
         {"Tavrello.Nothing"},
         "Basic429",
         "429: "},
        {"release of another client's object", foreign, names::DispatchInterface, "Release", {}, "Basic5", "5: "},
    };
    for (const auto& c : cases) {
        QDBusMessage r = call(bus_, c.path, c.iface, c.member, c.args);
        // EXPECT and not ASSERT, so one wrong answer does not hide the results of the cases after
        // it.
        EXPECT_EQ(r.errorName(), names::ErrorPrefix + c.error) << c.what << ": " << describe(r);
        EXPECT_TRUE(r.errorMessage().startsWith(c.messageStart)) << c.what << ": " << describe(r);
    }

    // A dead path is the bus's own unknown-object error, whichever member is called.
    for (const char* name : {"GetWidth", "Release"}) {
        const QString member = QString::fromLatin1(name);
        // GetWidth and Release live on different interfaces, so each needs its own. For Release
        // this is also the second call on the same object.
        QDBusMessage r = call(bus_, dead, member == "Release" ? names::DispatchInterface : ClsBitmapInterface, member);
        EXPECT_EQ(r.errorName(), names::UnknownObjectError) << member.toStdString() << ": " << describe(r);
    }
    // Read-only properties stay so.
    QDBusMessage ro =
        call(bus_, bitmap, names::PropertiesInterface, "Set", {ClsBitmapInterface, "Width", variantArg(1)});
    EXPECT_EQ(ro.errorName(), "org.freedesktop.DBus.Error.PropertyReadOnly") << describe(ro);

    EXPECT_TRUE(server_.running());
    // An answer of 8 shows both that the server still replies and that the object kept its picture
    // through the failed loads.
    EXPECT_EQ(call(bus_, bitmap, ClsBitmapInterface, "GetWidth").arguments().value(0), QVariant(8))
        << "the failed loads left the bitmap as it was";
    EXPECT_FALSE(fifo.readerWaited());
    // Drops the name from Qt's table of connections; otherwise a later connectToBus with this name
    // would get the old connection back.
    QDBusConnection::disconnectFromBus("other-client");
}

TEST_F(ClsBitmapOverTheBus, OverlaysPictureBoxesAndAByReferenceDoubleCrossTheBus) {
    Pair pair;
    EngineCompare local(pair);
    const QString draw1 = loaded(pair.baseline), draw2 = loaded(pair.revised), receiver = loaded(pair.revised);
    const QVariant none = QVariant::fromValue(DifferencePairs{});
    QDBusMessage r = call(bus_, receiver, ClsBitmapInterface, "Compare",
                          {objectArg(draw2), objectArg(draw1), variantArg(0), variantArg(0), none, none, 0xFFFFFF});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << describe(r);
    // The list as it came back goes in again, as a(nn).
    QDBusMessage painted = call(bus_, receiver, ClsBitmapInterface, "OverlayAdded", {0x00FF00, r.arguments()[3]});
    // What was painted is the undecoded third by-reference result of Compare, so the test relies
    // on one wire form for the list in both directions.
    ASSERT_EQ(painted.type(), QDBusMessage::ReplyMessage) << describe(painted);
    for (const auto& [x, y] : pairsOf(local.added)) {
        // Index 2 is the green byte. Lists count rows from the top but the array counts from the
        // bottom, so with height 3 the addition at (4, 1) is read at row 3 - 1 + 1 = 3, and (1, 3)
        // at row 1.
        const QVariantList at{QVariant::fromValue<short>(2), QVariant::fromValue<short>(short(x)),
                              QVariant::fromValue<short>(short(3 - y + 1))};
        EXPECT_EQ(call(bus_, receiver, ClsBitmapInterface, "GetArray3DVal", at).arguments().value(0).value<uchar>(),
                  255)
            << "green at (" << x << ", " << y << ")";
    }

    // PixBox: whatever is sent, the server draws into a borderless box of its own.
    const QString file = QString::fromStdString(pair.dir.file("difference.bmp"));
    QDBusMessage saved = call(bus_, receiver, ClsBitmapInterface, "CreateBMP", {variantArg(0), file});
    ASSERT_EQ(saved.type(), QDBusMessage::ReplyMessage) << describe(saved);
    // The saved file is read by the engine in this process, so the check does not depend on the
    // server that wrote it.
    engine::clsBitmap reread;
    ASSERT_TRUE(reread.SetBitmap2(file.toStdString()));
    EXPECT_EQ(reread.Width(), 8);
    EXPECT_EQ(reread.Height(), 3);

    // DisplayImage2's ZoomFactor comes back in the reply: 8 x 3 fitted into 16 x 16.
    const int32_t dc = call(bus_, draw1, ClsBitmapInterface, "GetImageDC").arguments().value(0).toInt();
    // The scale is the smaller of 16 / 8 = 2 and 16 / 3 = 5.33, so the whole picture fits. Sending
    // 0.0 shows that the 2 was set by the call.
    QDBusMessage fitted = call(bus_, receiver, ClsBitmapInterface, "DisplayImage2", {dc, 16.0, 16.0, 0.0});
    ASSERT_EQ(fitted.signature(), "d") << describe(fitted);
    EXPECT_DOUBLE_EQ(fitted.arguments()[0].toDouble(), 2.0);
}
