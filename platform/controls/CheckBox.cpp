/*
 * Maps Qt's check states to the numbers 0, 1 and 2 and reports changes as Click. User clicks and
 * SetValue both end in setCheckState, whose stateChanged signal is the one source of Click.
 */
#include "CheckBox.h"

#include "ControlError.h"
#include "Form.h"

#include <string>

namespace controls {

CheckBox::CheckBox(QWidget* parent, const QString& designName, const QString& caption)
    : QCheckBox(caption, parent), Control(this, designName) {
    // Without this the widget would not fill its own background with the Window colour that
    // SetBackColor sets.
    setAutoFillBackground(true);
    // stateChanged comes only on a real change, so setting the value already held emits no Click.
    connect(this, &QCheckBox::stateChanged, this, [this] { emit Click(); });
}

int CheckBox::Value() const {
    switch (checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    default:
        return 2;
    }
}

void CheckBox::SetValue(int value) {
    if (value < 0 || value > 2)
        throw ControlError(err::InvalidPropertyValue, "invalid property value: Value " + std::to_string(value) +
                                                          " of check box '" + objectName().toStdString() +
                                                          "' (0, 1 or 2)");
    setCheckState(value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

void CheckBox::nextCheckState() {
    // Qt calls this for a user click; a grey box (2) becomes checked (1).
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void CheckBox::SetBackColor(uint32_t colorref) {
    backColor_ = colorref;
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromColorref(colorref));
    p.setColor(QPalette::Button, ColorFromColorref(colorref));
    setPalette(p);
}

} // namespace controls
