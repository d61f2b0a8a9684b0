/*
 * Keeps one hidden form in a function-local static, made and loaded on first request, and lends
 * out its scratch box.
 */
#include "frmPix.h"

namespace viewer {

namespace {
std::shared_ptr<frmPix>& shared() {
    static std::shared_ptr<frmPix> instance;
    return instance;
}
} // namespace

frmPix::frmPix() : Form(QStringLiteral("frmPix"), 3000, 3000) {
    Picture3 = new controls::PictureBox(client(), QStringLiteral("Picture3"), controls::PictureBox::Border::None,
                                        controls::ScaleMode::Pixels);
    Picture3->Move(0, 0, 15, 15);
}

frmPix::~frmPix() {
    Terminate();
}

std::shared_ptr<picture::PictureBox> frmPix::SharedPicture3() {
    std::shared_ptr<frmPix>& form = shared();
    if (!form) {
        form = std::make_shared<frmPix>();
        form->Load();
    }
    return {form, form->Picture3}; // the box lives as long as its form
}

bool frmPix::SharedLoaded() {
    return shared() != nullptr;
}

void frmPix::UnloadShared() {
    // Moving the pointer out empties the shared slot before Unload runs; a box still lent out
    // keeps the form object alive after that.
    if (std::shared_ptr<frmPix> form = std::move(shared()))
        form->Unload();
}

} // namespace viewer
