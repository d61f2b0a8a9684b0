/*
 * Holds a control's geometry, visibility and font, and passes each change on to the widget. The
 * setters of position and size store twips and call apply, which sets the whole pixel geometry and
 * then notifies the derived class through geometryApplied. The font takes another path: a write to
 * font_ runs the callback registered in the constructor, which puts the font on the widget.
 */
#include "Control.h"

#include "ControlError.h"
#include "Twips.h"

#include <QWidget>

#include <string>

namespace controls {

QFont DesignFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8.0);
    font.setStyleHint(QFont::SansSerif);
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

// Uses the widget at once, so a derived class must list its Qt base before Control, as CheckBox
// and CommandButton do; otherwise self would not be constructed yet.
Control::Control(QWidget* self, const QString& designName) : self_(self) {
    self_->setObjectName(designName);
    self_->setFont(DesignFont());
    font_ = ui::StdFont::fromQFont(DesignFont());
    // The callback captures this, which stays valid because a Control cannot be copied or moved.
    font_.onChanged([this](const ui::StdFont& font) { ApplyOwnFont(*self_, font); });
}

void ApplyOwnFont(QWidget& widget, const ui::StdFont& font) {
    QFont own = font.toQFont(DesignFont());
    own.setResolveMask(QFont::AllPropertiesResolved);
    widget.setFont(own);
}

QString Control::Name() const {
    return self_->objectName();
}

void Control::SetLeft(double leftTwips) {
    leftTwips_ = leftTwips;
    apply();
}

void Control::SetTop(double topTwips) {
    topTwips_ = topTwips;
    apply();
}

// Zero is allowed. Callers run this before they store anything, so a rejected size leaves the
// control as it was.
static void checkSize(const QWidget* w, const char* what, double twips) {
    if (twips < 0)
        throw ControlError(err::InvalidPropertyValue, "invalid property value: " + std::string(what) + " " +
                                                          std::to_string(twips) + " of control '" +
                                                          w->objectName().toStdString() + "' is negative");
}

void Control::SetWidth(double widthTwips) {
    checkSize(self_, "Width", widthTwips);
    widthTwips_ = widthTwips;
    apply();
}

void Control::SetHeight(double heightTwips) {
    checkSize(self_, "Height", heightTwips);
    heightTwips_ = heightTwips;
    apply();
}

void Control::Move(double leftTwips, double topTwips, double widthTwips, double heightTwips) {
    // Both sizes are checked before the first store, so a bad height cannot leave a half-applied
    // move. One apply at the end means one geometry change instead of four.
    checkSize(self_, "Width", widthTwips);
    checkSize(self_, "Height", heightTwips);
    leftTwips_ = leftTwips;
    topTwips_ = topTwips;
    widthTwips_ = widthTwips;
    heightTwips_ = heightTwips;
    apply();
}

void Control::apply() {
    // The pixels are computed from the stored twips each time, so rounding does not build up over
    // repeated moves.
    self_->setGeometry(TwipsToPixelsX(leftTwips_), TwipsToPixelsY(topTwips_), TwipsToPixelsX(widthTwips_),
                       TwipsToPixelsY(heightTwips_));
    // Must follow setGeometry, so that an override finds the widget at its new size.
    geometryApplied();
}

// Visibility is kept here rather than read from the widget: a control of a form that
// is not shown yet is still "visible" to the program.
bool Control::Visible() const {
    return visible_;
}

void Control::SetVisible(bool visible) {
    visible_ = visible;
    self_->setVisible(visible);
}

bool Control::Enabled() const {
    // Unlike Visible, this asks the widget, so a control inside a disabled container reports false
    // even if it was never disabled itself.
    return self_->isEnabled();
}
void Control::SetEnabled(bool enabled) {
    self_->setEnabled(enabled);
}

QString Control::ToolTipText() const {
    return self_->toolTip();
}
void Control::SetToolTipText(const QString& text) {
    self_->setToolTip(text);
}

} // namespace controls
