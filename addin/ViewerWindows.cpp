#include "ViewerWindows.h"

#include "viewer/frmPixViewer.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <vector>

namespace host::addin {

namespace {

std::vector<std::shared_ptr<viewer::frmPixViewer>>& kept() {
    static std::vector<std::shared_ptr<viewer::frmPixViewer>> windows;
    return windows;
}

// The last reference can go while the window is inside its own close event (the user
// closed it, its unload raised unloadmyform and a handler let go of it); deleting it
// then would pull the widget out from under Qt. With an application object the delete
// waits for the event loop.
void releaseWindow(viewer::frmPixViewer* window) {
    if (QCoreApplication::instance())
        window->deleteLater();
    else
        delete window;
}

} // namespace

std::shared_ptr<viewer::frmPixViewer> ViewerWindows::open() {
    std::shared_ptr<viewer::frmPixViewer> window(new viewer::frmPixViewer, releaseWindow);
    kept().push_back(window);
    viewer::frmPixViewer* raw = window.get();
    QObject::connect(raw, &viewer::frmPixViewer::unloadmyform, raw, [raw] {
        auto& windows = kept();
        windows.erase(std::remove_if(windows.begin(), windows.end(), [raw](const auto& w) { return w.get() == raw; }),
                      windows.end());
    });
    window->Load();
    return window;
}

int ViewerWindows::count() {
    return static_cast<int>(kept().size());
}

} // namespace host::addin
