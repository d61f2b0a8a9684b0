/*
 * A one-line text field whose Text and SetText forward directly to Qt's own text property.
 */
#pragma once

#include "Control.h"

#include <QLineEdit>

namespace controls {

class TextBox : public QLineEdit, public Control {
    Q_OBJECT
public:
    TextBox(QWidget* parent, const QString& designName);

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
};

} // namespace controls
