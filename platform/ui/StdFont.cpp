/*
 * Holds font properties that are checked before they are stored, reports each accepted change to a
 * callback, and converts to and from QFont. A rejected value throws before anything is assigned,
 * so the old value stays and no change is reported.
 */
#include "StdFont.h"

#include "platform/automation/AutomationError.h"

#include <QWidget>

namespace ui {

namespace {

[[noreturn]] void invalidValue(const std::string& property, const std::string& value) {
    throw automation::AutomationError(StdFont::InvalidPropertyValue,
                                      "Invalid property value: font " + property + " " + value);
}

} // namespace

// Uses the setters, so construction throws the same errors for bad values.
StdFont::StdFont(const std::string& name, double sizePoints, int16_t charset) {
    setName(name);
    setSize(sizePoints);
    setCharset(charset);
}

// Writes the fields directly, so an unusable name or size keeps its default instead of throwing. A
// font sized in pixels has a point size of -1 and takes that path.
StdFont StdFont::fromQFont(const QFont& font) {
    StdFont f;
    if (!font.family().isEmpty() && font.family().size() <= 31)
        f.name_ = font.family().toStdString();
    if (font.pointSizeF() > 0)
        f.sizePoints_ = font.pointSizeF();
    f.bold_ = font.bold();
    return f;
}

void StdFont::setName(const std::string& name) {
    // The system keeps face names in 32 UTF-16 units with the terminator.
    if (name.empty() || QString::fromStdString(name).size() > 31)
        invalidValue("name", "\"" + name + "\"");
    name_ = name;
    notify();
}

void StdFont::setSize(double sizePoints) {
    // Written as a negation so that NaN, which fails every comparison, is rejected too. Exactly
    // 2160 is accepted.
    if (!(sizePoints > 0.0) || sizePoints > 2160.0)
        invalidValue("size", std::to_string(sizePoints));
    sizePoints_ = sizePoints;
    notify();
}

void StdFont::setCharset(int16_t charset) {
    if (charset < 0 || charset > 255)
        invalidValue("charset", std::to_string(charset));
    charset_ = charset;
    notify();
}

void StdFont::setBold(bool bold) {
    bold_ = bold;
    notify();
}

// Attributes not set here, such as italic, come from `base`. The charset is not carried over.
QFont StdFont::toQFont(const QFont& base) const {
    QFont font = base;
    font.setFamilies({QString::fromStdString(name_)});
    font.setPointSizeF(sizePoints_);
    font.setBold(bold_);
    return font;
}

void StdFont::applyTo(QWidget& widget) const {
    widget.setFont(toQFont(widget.font()));
}

// Setters call this after storing, so the callback sees the new value.
void StdFont::notify() const {
    if (changed_)
        changed_(*this);
}

} // namespace ui
