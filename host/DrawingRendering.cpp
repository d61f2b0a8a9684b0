#include "DrawingRendering.h"

#include "HostObject.h"
#include "HostState.h"
#include "platform/automation/DifferenceList.h"
#include "platform/system/ErrorGuard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <sys/stat.h>

namespace host {

namespace {

void setReason(std::string* reason, std::string text) {
    if (reason)
        *reason = std::move(text);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

SplitPathResult SplitPath(const std::string& path) {
    const size_t i = path.rfind('/');
    if (i == std::string::npos)
        return {};
    return {path.substr(0, i), path.substr(i + 1)};
}

bool PathExists(const std::string& path, int kind) {
    if (path.empty())
        return false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    // Only regular files count as drawings: a FIFO or a device would hang or feed the
    // host endless bytes.
    if (kind == 1)
        return S_ISREG(st.st_mode);
    if (kind == 0)
        return S_ISDIR(st.st_mode);
    return false;
}

bool RenderDrawing(HostApplication& host, const std::string& path, const std::string& fileName,
                   const std::string& bitmapPath, int16_t width, int16_t height, int closeMode, int rebuild,
                   std::string* reason) {
    int32_t errors = 0;
    int32_t warnings = 0;
    bool openedHere = false;
    std::shared_ptr<HostDocument> doc = host.ActivateDoc2(fileName, 1, errors);
    if (!doc) {
        doc = host.OpenDoc6(path, 3, 3, "", errors, warnings);
        openedHere = true;
        if (!doc) {
            std::string why = host.LastErrorText();
            setReason(reason, why.empty()
                                  ? "the host could not open " + path + " (error " + std::to_string(errors) + ")"
                                  : why);
            return false;
        }
    } else if (const std::string openPath = doc->GetPathName(); openPath != path) {
        setReason(reason, "a drawing named " + fileName + " from another folder (" + openPath +
                              ") is open in the host; close it first");
        return false;
    }
    const bool closeAtEnd = (closeMode == 0 && openedHere) || closeMode == 2;

    if (rebuild == 1)
        doc->ForceRebuild();
    const std::string title = doc->GetTitle();
    std::string sheetName;
    if (auto sheet = doc->GetCurrentSheet())
        sheetName = sheet->GetName();
    doc->ActivateSheet(sheetName);
    doc->SelectByID(sheetName, "SHEET", 0, 0, 0);
    doc->ViewZoomToSelection();
    doc->GraphicsRedraw2();

    // A picture left by an earlier run must not pass for this one's when the host
    // reports success without writing, so it goes first and must be back afterwards.
    bool written = false;
    std::string why;
    if (std::remove(bitmapPath.c_str()) != 0 && errno != ENOENT) {
        why = "cannot delete the old rendering " + bitmapPath + ": " + std::strerror(errno);
    } else {
        doc->SaveBMP(bitmapPath, width, height);
        written = isRegularFile(bitmapPath);
        if (!written) {
            why = host.LastErrorText();
            if (why.empty())
                why = "the host wrote no picture of " + path + " to " + bitmapPath;
        }
    }

    if (closeAtEnd)
        host.CloseDoc(title);
    if (!written)
        setReason(reason, why);
    return written;
}

bool RenderAndCompare(const std::string& path1, const std::string& path2, const std::string& resultsFolder,
                      int16_t& width, int16_t& height, engine::clsBitmap& bmpDraw1, engine::clsBitmap& bmpDraw2,
                      engine::clsBitmap& bmpCompare, int32_t& AddColor, int32_t& RemoveColor,
                      automation::Variant& CompareArrayNew, automation::Variant& CompareArrayBL, int16_t detached,
                      std::string* failureReason) {
    setReason(failureReason, {});
    std::shared_ptr<HostApplication> app = HostApp;
    bool startedHere = false;
    if (!app) {
        try {
            app = startHost();
            startedHere = true;
            app->setVisible(true);
        } catch (const std::exception& e) {
            setReason(failureReason, std::string("cannot start the drawing host: ") + e.what());
            if (startedHere) {
                try {
                    app->ExitApp();
                } catch (...) {
                    sys::logCaught(); // the start's failure is the one to report
                }
            }
            return false;
        }
    }

    const std::string baseFile = resultsFolder + "/" + kBaseFileName;
    const std::string currentFile = resultsFolder + "/" + kCurrentFileName;
    bool rendered = false;
    std::string reason;
    try {
        const SplitPathResult split1 = SplitPath(path1);
        const SplitPathResult split2 = SplitPath(path2);
        const bool isDetached = detached != 0;
        rendered =
            RenderDrawing(*app, path1, split1.file, baseFile, width, height, isDetached ? 1 : 0, 0, &reason) &&
            RenderDrawing(*app, path2, split2.file, currentFile, width, height, isDetached ? 2 : 0, detached, &reason);
    } catch (const std::exception& e) {
        rendered = false;
        reason = e.what();
    }

    // A host this run started is ended on every path, also after a host error: nothing
    // started here is left behind.
    if (startedHere) {
        try {
            app->ExitApp();
        } catch (...) {
            sys::logCaught(); // the rendering's outcome is the one to report
        }
    }
    app.reset();
#ifdef __GLIBC__
    // What a host in this process freed after rendering goes back to the system before
    // the three pictures are loaded: glibc keeps freed blocks below its mmap threshold,
    // which the renderer's large buffers raise, and they would count on top of them.
    ::malloc_trim(0);
#endif
    if (!rendered) {
        setReason(failureReason, reason);
        return false;
    }

    try {
        bmpDraw1.SetBitmap2(baseFile);
        bmpDraw2.SetBitmap2(currentFile);
        // The same file once more: a copy of what was just read.
        bmpCompare.loadCopyOf(bmpDraw2);
        CompareArrayNew = automation::emptyDifferenceList();
        CompareArrayBL = automation::emptyDifferenceList();
        automation::Variant add = automation::Variant::fromInt32(AddColor);
        automation::Variant remove = automation::Variant::fromInt32(RemoveColor);
        bmpCompare.Compare(&bmpDraw2, &bmpDraw1, add, remove, CompareArrayNew, CompareArrayBL);
        AddColor = add.toInt32();
        RemoveColor = remove.toInt32();
    } catch (const std::exception& e) {
        setReason(failureReason, e.what());
        return false;
    }
    return true;
}

} // namespace host
