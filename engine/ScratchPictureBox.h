#pragma once

#include "platform/picture/PictureBox.h"

#include <functional>
#include <memory>

// The hidden form frmPix and its scratch box Picture3, shared by every clsBitmap for
// CreateCBF and CreateGIF. The application sets the provider to the viewer's box; a
// headless box is used until it does (and in every run without a display).
namespace engine::frmPix {

using Picture3Provider = std::function<std::shared_ptr<picture::PictureBox>()>;

// An empty provider puts the headless default back.
void setPicture3Provider(Picture3Provider provider);
std::shared_ptr<picture::PictureBox> Picture3();

} // namespace engine::frmPix
