#pragma once

#include "Control.h"

#include <QCheckBox>

namespace controls {

// A check box with the toolkit's values 0 (unchecked), 1 (checked) and 2 (grey).
// Click comes after every change of value, by the user or by the program; a user
// click toggles between 0 and 1 (grey is for the program only).
class CheckBox : public QCheckBox, public Control {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& designName, const QString& caption);

    int Value() const;
    void SetValue(int value);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    uint32_t BackColor() const { return backColor_; }
    void SetBackColor(uint32_t colorref);

signals:
    void Click();

protected:
    void nextCheckState() override;

private:
    uint32_t backColor_ = 0xC0C0C0;
};

} // namespace controls
