#pragma once

#include <memory>

namespace viewer {
class frmPixViewer;
}

namespace host::addin {

// Viewer windows opened through the add-in live until they unload, whoever still
// refers to them: an Application object that replaced its window or ended leaves the
// window open. The object is deleted from the event loop after its unload, never
// inside its own close handling.
class ViewerWindows {
public:
    // A new window, loaded and kept until it unloads.
    static std::shared_ptr<viewer::frmPixViewer> open();
    // Windows kept at the moment (loaded and not yet unloaded).
    static int count();
};

} // namespace host::addin
