#pragma once

#include "Control.h"

#include <QLabel>

namespace controls {

// A caption on a form or in a picture box; its background is transparent.
class Label : public QLabel, public Control {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& designName, const QString& caption);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
};

} // namespace controls
