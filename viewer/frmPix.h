#pragma once

#include "platform/controls/Form.h"
#include "platform/controls/PictureBox.h"

#include "platform/picture/PictureBox.h"

#include <memory>

namespace viewer {

// The hidden auxiliary window with the scratch box `Picture3` (pixel scale, persistent
// picture, no border) through which the engine converts result images. One instance
// is made on first use; the viewer's Terminate unloads it, and a later use makes a
// new one.
//
// The application hands SharedPicture3 to engine::frmPix::setPicture3Provider.
class frmPix : public controls::Form {
    Q_OBJECT
public:
    frmPix();
    ~frmPix() override;

    controls::PictureBox* Picture3 = nullptr;

    // The scratch box of the one instance; the reference keeps its window alive.
    static std::shared_ptr<picture::PictureBox> SharedPicture3();
    static bool SharedLoaded();
    static void UnloadShared();
};

} // namespace viewer
