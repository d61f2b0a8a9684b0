#pragma once

#include <QFont>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace ui {

// The font object of a control: face name, size in points and character set, as the
// forms toolkit keeps them. A write the platform can't take fails with error 380
// (invalid property value) and leaves the property as it was. A control that shows the
// font subscribes with onChanged and re-applies it after every write.
class StdFont {
public:
    static constexpr int32_t InvalidPropertyValue = 380;

    StdFont() = default;
    StdFont(const std::string& name, double sizePoints, int16_t charset = 0);
    // Face and size of a Qt font, charset 0 (ANSI), as a control's design font.
    static StdFont fromQFont(const QFont& font);

    const std::string& name() const { return name_; }
    double size() const { return sizePoints_; }
    int16_t charset() const { return charset_; }
    bool bold() const { return bold_; }

    void setName(const std::string& name); // UTF-8, not empty, at most 31 UTF-16 units
    void setSize(double sizePoints);       // above 0, at most 2160 points
    void setCharset(int16_t charset);      // 0..255
    void setBold(bool bold);

    // The Qt font a control draws with: `base` with this face as its family and this
    // size. The character set has no Qt counterpart; Qt picks glyphs by code point.
    QFont toQFont(const QFont& base = QFont()) const;
    void applyTo(QWidget& widget) const;

    void onChanged(std::function<void(const StdFont&)> handler) { changed_ = std::move(handler); }

private:
    void notify() const;

    std::string name_ = "Sans Serif";
    double sizePoints_ = 8.25;
    int16_t charset_ = 0;
    bool bold_ = false;
    std::function<void(const StdFont&)> changed_;
};

} // namespace ui
