#pragma once

#include "Control.h"

#include <QPushButton>

#include <cstdint>

namespace controls {

// A command button. In the graphical style its face shows its back colour, which is
// how colour buttons hold the colour they stand for (COLORREF, red in the low byte).
class CommandButton : public QPushButton, public Control {
    Q_OBJECT
public:
    enum class Style { Standard = 0, Graphical = 1 };

    CommandButton(QWidget* parent, const QString& designName, const QString& caption, Style style = Style::Standard);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    uint32_t BackColor() const { return backColor_; }
    void SetBackColor(uint32_t colorref);

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    uint32_t backColor_ = 0xC0C0C0;
};

} // namespace controls
