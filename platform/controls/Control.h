#pragma once

#include "platform/ui/StdFont.h"

#include <QFont>
#include <QString>

class QWidget;

namespace controls {

// The design font of every control. Each control gets it explicitly, with every
// property marked as set, so that a later change of its form's font does not reach
// it (Qt would otherwise pass a parent's font on to children that have none of their
// own).
QFont DesignFont();
// Gives `widget` the font as its own, every property marked as set.
void ApplyOwnFont(QWidget& widget, const ui::StdFont& font);

// What every control of a form shares: its design name (the Qt object name, so that
// tests and accessibility tools find it) and its geometry in twips inside its
// container. The twips are kept exactly as assigned; the widget sits at the nearest
// pixels.
class Control {
public:
    Control(QWidget* self, const QString& designName);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    QString Name() const;

    // Twips, relative to the container's client area.
    double Left() const { return leftTwips_; }
    double Top() const { return topTwips_; }
    double Width() const { return widthTwips_; }
    double Height() const { return heightTwips_; }
    void SetLeft(double leftTwips);
    void SetTop(double topTwips);
    // A negative size raises ControlError 380: the toolkit never clamps silently.
    void SetWidth(double widthTwips);
    void SetHeight(double heightTwips);
    void Move(double leftTwips, double topTwips, double widthTwips, double heightTwips);

    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);

    // The control's font object; every write to it re-applies it to this control
    // alone.
    ui::StdFont& Font() { return font_; }
    const ui::StdFont& Font() const { return font_; }

    QString ToolTipText() const;
    void SetToolTipText(const QString& text);

    QWidget* widget() const { return self_; }

protected:
    // Controls whose pixel size depends on more than the twips (a picture box's
    // persistent image) hear of every change here.
    virtual void geometryApplied() {}

private:
    void apply();

    QWidget* self_;
    ui::StdFont font_;
    bool visible_ = true;
    double leftTwips_ = 0;
    double topTwips_ = 0;
    double widthTwips_ = 0;
    double heightTwips_ = 0;
};

} // namespace controls
