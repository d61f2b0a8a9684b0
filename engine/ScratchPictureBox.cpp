/*
 * Hands out the shared scratch box: the provider is asked on each call, and one headless box, made
 * on first need, stands in when no provider is set or it returns null.
 */
#include "ScratchPictureBox.h"

#include "HeadlessPictureBox.h"

namespace engine::frmPix {

namespace {

Picture3Provider& provider() {
    static Picture3Provider p;
    return p;
}

std::shared_ptr<picture::PictureBox> headlessBox() {
    static std::shared_ptr<picture::PictureBox> box = std::make_shared<HeadlessPictureBox>();
    return box;
}

} // namespace

void setPicture3Provider(Picture3Provider p) {
    provider() = std::move(p);
}

std::shared_ptr<picture::PictureBox> Picture3() {
    if (provider())
        if (auto box = provider()())
            return box;
    return headlessBox();
}

} // namespace engine::frmPix
