#include "Label.h"

namespace controls {

Label::Label(QWidget* parent, const QString& designName, const QString& caption)
    : QLabel(caption, parent), Control(this, designName) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Captions are plain text: a path or a translated text never turns into markup.
    setTextFormat(Qt::PlainText);
}

} // namespace controls
