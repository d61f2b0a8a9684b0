/*
 * Stores pictures in one size and pixel format; Add returns the new count, which is the 1-based
 * index that Image takes.
 */
#include "ImageList.h"

namespace controls {

int ImageList::Add(const QImage& image) {
    QImage own = image.size() == size_ ? image : image.scaled(size_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    images_.push_back(own.convertToFormat(QImage::Format_RGB888));
    return Count();
}

QImage ImageList::Image(int index) const {
    if (index < 1 || index > Count())
        return {};
    return images_[static_cast<size_t>(index - 1)];
}

} // namespace controls
