#include "drawhost/dxf/Picture.h"

#include "drawhost/dxf/DxfLimits.h"
#include "engine/ReadableFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace drawhost::dxf {

namespace {

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool within(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// Drawings made on Windows name their pictures in another case than the files have.
std::string entryNoCase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* entry = ::readdir(dir))
        if (equalNoCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    ::closedir(dir);
    return found;
}

// The bytes of `candidate` when it is a regular file inside `folder` (a real path): never
// a device, a FIFO or a link out of the folder. The file is opened as the engine opens
// files (refused without waiting unless regular), and what was opened is checked again
// through /proc, in case a link was swapped in after its path was resolved. False with
// `why` set when it is refused or can't be read, and `tooLarge` when that is the reason.
bool readInside(const std::string& candidate, const std::string& folder, std::string& bytes, std::string& why,
                bool& tooLarge) {
    tooLarge = false;
    std::string real = realPath(candidate);
    if (real.empty())
        return false;
    if (!within(real, folder)) {
        why = candidate + " lies outside " + folder;
        return false;
    }
    const engine::ReadableFile file(real);
    if (!file) {
        why = file.message(real);
        return false;
    }
    char link[PATH_MAX];
    std::string proc = "/proc/self/fd/" + std::to_string(file.fd());
    ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, size_t(n)) != real) {
        why = real + " changed while it was opened";
        return false;
    }
    int error = 0;
    if (!file.readAll(bytes, kMaxPictureFileBytes, error)) {
        tooLarge = error == EFBIG;
        why = real + (tooLarge ? ": larger than " + std::to_string(kMaxPictureFileBytes >> 20) + " MiB"
                               : ": " + std::string(std::strerror(error)));
        return false;
    }
    return true;
}

// The formats a drawing's pictures come in, by their first bytes; the other loaders of
// gdk-pixbuf (SVG with its own references, icons, cursors) are not offered the data.
const char* formatOf(const std::string& bytes) {
    auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
    if (starts("\x89PNG"))
        return "png";
    if (starts("\xFF\xD8\xFF"))
        return "jpeg";
    if (starts("GIF8"))
        return "gif";
    if (starts("BM"))
        return "bmp";
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
        return "tiff";
    return nullptr;
}

// Pictures beyond the pixel limit are decoded at a size that keeps their shape.
void limitSize(GdkPixbufLoader* loader, int width, int height, gpointer /*userData*/) {
    double pixels = double(width) * double(height);
    if (pixels > double(kMaxPicturePixels)) {
        double k = std::sqrt(double(kMaxPicturePixels) / pixels);
        gdk_pixbuf_loader_set_size(loader, std::max(1, int(width * k)), std::max(1, int(height * k)));
    }
}

// An 8-bit RGB(A) pixbuf as premultiplied ARGB; null for other layouts and sizes.
std::shared_ptr<Picture> pictureOf(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return nullptr;
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* px = gdk_pixbuf_read_pixels(pixbuf);
    if (w <= 0 || h <= 0 || int64_t(w) * h > int64_t(kMaxPicturePixels) || channels < 3)
        return nullptr;
    auto pic = std::make_shared<Picture>();
    pic->width = w;
    pic->height = h;
    pic->argb.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const guchar* row = px + size_t(y) * size_t(stride);
        uint32_t* out = pic->argb.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x, row += channels) {
            uint32_t a = alpha ? row[3] : 255;
            // cairo wants the colour premultiplied by its alpha.
            uint32_t r = row[0] * a / 255, g = row[1] * a / 255, b = row[2] * a / 255;
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return pic;
}

std::shared_ptr<const Picture> decode(const std::string& bytes, std::string& why) {
    const char* format = formatOf(bytes);
    if (!format) {
        why = "not a PNG, JPEG, TIFF, BMP or GIF picture";
        return nullptr;
    }
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, &error);
    if (!loader) {
        why = error ? error->message : "no loader";
        if (error)
            g_error_free(error);
        return nullptr;
    }
    g_signal_connect(loader, "size-prepared", G_CALLBACK(limitSize), nullptr);
    bool wrote = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    bool closed = gdk_pixbuf_loader_close(loader, wrote ? &error : nullptr);
    GdkPixbuf* pixbuf = wrote && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::shared_ptr<Picture> pic = pixbuf ? pictureOf(pixbuf) : nullptr;
    if (!pic)
        why = error ? error->message : "the picture could not be decoded";
    if (error)
        g_error_free(error);
    g_object_unref(loader);
    return pic;
}

// The files in `folder` that may be the picture `name` (its last part `base`): the
// relative path as given, the base name, and the base name in another case.
std::vector<std::string> candidatesIn(const std::string& folder, const std::string& name, const std::string& base,
                                      bool absolute) {
    std::vector<std::string> candidates;
    if (!absolute && name != base)
        candidates.push_back(folder + "/" + name);
    candidates.push_back(folder + "/" + base);
    std::string other = entryNoCase(folder, base);
    if (!other.empty() && other != base)
        candidates.push_back(folder + "/" + other);
    return candidates;
}

} // namespace

std::vector<std::string> pictureFoldersFromEnvironment() {
    std::vector<std::string> out;
    const char* env = std::getenv("TAVRELLO_DXF_IMAGE_PATH");
    if (!env)
        return out;
    std::string all(env);
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t colon = all.find(':', pos);
        std::string folder = all.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (!folder.empty())
            out.push_back(folder);
        if (colon == std::string::npos)
            break;
        pos = colon + 1;
    }
    return out;
}

PictureResult loadPicture(const std::string& drawingPath, const std::string& fileName,
                          const std::vector<std::string>& extraFolders) {
    PictureResult result;
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    bool absolute = !name.empty() && (name[0] == '/' || (name.size() > 1 && name[1] == ':'));
    while (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    if (base.empty() || base == "." || base == "..") {
        result.reason = "'" + fileName + "' names no file";
        return result;
    }
    std::vector<std::string> folders{folderOf(drawingPath)};
    folders.insert(folders.end(), extraFolders.begin(), extraFolders.end());
    std::string why;
    for (const std::string& f : folders) {
        std::string folder = realPath(f);
        if (folder.empty())
            continue;
        for (const std::string& c : candidatesIn(folder, name, base, absolute)) {
            std::string bytes;
            bool tooLarge = false;
            if (!readInside(c, folder, bytes, why, tooLarge)) {
                if (tooLarge) {
                    result.reason = why;
                    return result;
                }
                continue; // refused or not there: the next candidate may be the one
            }
            result.picture = decode(bytes, why);
            if (!result.picture)
                result.reason = c + ": " + why;
            return result;
        }
    }
    result.reason = "'" + fileName + "' is not in " + folderOf(drawingPath) + (why.empty() ? "" : " (" + why + ")");
    return result;
}

} // namespace drawhost::dxf
