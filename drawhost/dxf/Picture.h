#pragma once

// The raster file of an IMAGE entity, found next to the drawing and read into memory.
// A DXF names its pictures itself, so it is outside input like the rest of the file:
// only regular files in the drawing's folder or below it are opened (or in a folder
// the user names), never a device, a FIFO or a link that leads elsewhere.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace drawhost::dxf {

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb; // cairo's ARGB32, premultiplied, rows top first
};

struct PictureResult {
    std::shared_ptr<const Picture> picture; // null when it could not be read
    std::string reason;                     // why not
};

// `fileName` as the IMAGEDEF gives it (absolute, relative, with '\' or '/'). It is
// looked for, in this order, under its own relative path and then by its file name
// alone, in the drawing's folder and then in each of `extraFolders`. Pictures larger
// than kMaxPicturePixels are read scaled down.
PictureResult loadPicture(const std::string& drawingPath, const std::string& fileName,
                          const std::vector<std::string>& extraFolders);

// The folders of $TAVRELLO_DXF_IMAGE_PATH (separated by ':'), where the user keeps
// pictures that drawings name by paths outside their own folder.
std::vector<std::string> pictureFoldersFromEnvironment();

} // namespace drawhost::dxf
