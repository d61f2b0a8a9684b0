#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace controls {

// Pictures of one size, addressed from 1 as the toolkit does.
class ImageList {
public:
    explicit ImageList(QSize imageSize) : size_(imageSize) {}

    QSize imageSize() const { return size_; }
    int Count() const { return static_cast<int>(images_.size()); }
    // Appends a picture, scaled to the list's size if it differs; returns its index.
    int Add(const QImage& image);
    // Index 1..Count; a null image outside.
    QImage Image(int index) const;

private:
    QSize size_;
    std::vector<QImage> images_;
};

} // namespace controls
