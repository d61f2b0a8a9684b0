#pragma once

// Turning two drawing files into three loaded bitmaps and a finished comparison,
// through the host. The only caller is the viewer's compare command.

#include "HostApplication.h"
#include "engine/clsBitmap.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <string>

namespace host {

// Names of the rendered files inside the results folder.
inline constexpr const char* kBaseFileName = "Compare.base.bmp";
inline constexpr const char* kCurrentFileName = "Compare.current.bmp";

struct SplitPathResult {
    std::string folder; // everything before the last "/"
    std::string file;   // everything after it
};

// Splits at the last "/". A path without one gives two empty parts.
SplitPathResult SplitPath(const std::string& path);

// kind 1: `path` is an existing file; kind 0: an existing folder; the path must not be
// empty. Any other kind gives false.
bool PathExists(const std::string& path, int kind);

// closeMode: 0 = close the document afterwards only if this rendering opened it,
// 1 = leave it open, 2 = close it in any case. rebuild 1 = rebuild before rendering.
//
// Renders the document's current sheet into `bitmapPath`. True when the document was
// found or opened and its picture was written. A document open under the same file
// name from another path counts as not found (the requested file is not opened).
// The old `bitmapPath` is deleted before SaveBMP and must exist afterwards, so that a
// file left by an earlier run is never taken for a new picture. Host errors pass to
// the caller. `reason` (optional) says why it returned false.
bool RenderDrawing(HostApplication& host, const std::string& path, const std::string& fileName,
                   const std::string& bitmapPath, int16_t width, int16_t height, int closeMode, int rebuild,
                   std::string* reason = nullptr);

// Renders drawing 1 into ResultsFolder/Compare.base.bmp and drawing 2 into
// ResultsFolder/Compare.current.bmp through HostApp (or a host started for the run and
// ended again on every path), loads them into the three bitmaps (each file read once:
// bmpCompare gets a copy of bmpDraw2) and compares them:
// bmpCompare.Compare(bmpDraw2, bmpDraw1, ...). `detached` 1 renders drawing 1 twice,
// the second time after a rebuild, and closes it at the end. True when both drawings
// were rendered and the comparison ran; otherwise `failureReason` (optional) tells why:
// the host's LastErrorText or the error's message.
bool RenderAndCompare(const std::string& path1, const std::string& path2, const std::string& resultsFolder,
                      int16_t& width, int16_t& height, engine::clsBitmap& bmpDraw1, engine::clsBitmap& bmpDraw2,
                      engine::clsBitmap& bmpCompare, int32_t& AddColor, int32_t& RemoveColor,
                      automation::Variant& CompareArrayNew, automation::Variant& CompareArrayBL, int16_t detached,
                      std::string* failureReason = nullptr);

} // namespace host
