/*
 * Converts a BMP file into a CBF or GIF file and offers this to automation clients as two name
 * properties and two methods. The names are the only state and stay set between calls, so both
 * have to be put before a conversion is called. invoke checks a request against the member table,
 * then reads or sets a name or runs a conversion, which loads the picture whole and hands its
 * pixels to the writer.
 */
#include "clsGrfConvert.h"

#include "BmpReader.h"
#include "CbfFile.h"
#include "GifWriter.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"

namespace engine {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {
namespace id {
// These ids link the table rows to the branches in invoke, so a new member needs both.
constexpr int32_t InFileName = 1;
constexpr int32_t OutFileName = 2;
constexpr int32_t BMPtoCBF = 3;
constexpr int32_t makeGIF = 4;
} // namespace id

// Runs before any file is touched; method only names the caller in the error text.
void requireNames(const clsGrfConvert& c, const char* method) {
    if (c.InFileName.empty() || c.OutFileName.empty())
        throw AutomationError(err::InvalidCall, std::string("Invalid procedure call: ") + method +
                                                    " needs both InFileName and OutFileName");
}
} // namespace

void clsGrfConvert::BMPtoCBF() const {
    requireNames(*this, "BMPtoCBF");
    // Reading comes first, so a BMP that can't be read raises its error before the output file is
    // begun.
    const LoadedBmp bmp = ReadBmpFile(InFileName);
    WriteCbfFile(OutFileName, bmp.header.biWidth, bmp.header.biHeight, bmp.pixels.data());
}

void clsGrfConvert::makeGIF() const {
    requireNames(*this, "makeGIF");
    const LoadedBmp bmp = ReadBmpFile(InFileName);
    WriteGifFile(OutFileName, bmp.header.biWidth, bmp.header.biHeight, bmp.pixels.data());
}

const automation::DispatchTable& clsGrfConvert::Table() {
    using namespace automation::member;
    static const automation::DispatchTable table("_clsGrfConvert",
                                                 {
                                                     {"InFileName", id::InFileName, Get | Put, 0, 0},
                                                     {"OutFileName", id::OutFileName, Get | Put, 0, 0},
                                                     {"BMPtoCBF", id::BMPtoCBF, Call, 0, 0},
                                                     {"makeGIF", id::makeGIF, Call, 0, 0},
                                                 });
    return table;
}

Variant clsGrfConvert::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    // The branches below rely on this lookup to admit only ids and kinds that the table lists.
    const automation::DispatchMember* m = &Table().require(dispid, kind);
    // Only the two names accept a put, so an id other than InFileName must be OutFileName. The
    // argument check has to precede the use of args[0].
    if (kind == InvokeKind::PropertyPut) {
        automation::checkPutArguments(*m, args);
        (dispid == id::InFileName ? InFileName : OutFileName) = args[0].toString();
        return {};
    }
    automation::checkArgumentCount(*m, args);
    switch (dispid) {
    case id::InFileName:
        return Variant::fromString(InFileName);
    case id::OutFileName:
        return Variant::fromString(OutFileName);
    case id::BMPtoCBF:
        BMPtoCBF();
        return {};
    default:
        // Reached for makeGIF alone as the table stands; a member added without its own case would
        // land here and write a GIF.
        makeGIF();
        return {};
    }
}

void registerConverterClass() {
    // A new converter starts with both names empty, so a conversion is refused until they are set.
    automation::ClassRegistry::instance().registerClass("corvaneClasses.clsGrfConvert",
                                                        [] { return std::make_shared<clsGrfConvert>(); });
}

} // namespace engine
