/*
 * Hands the parent to Qt and the design name to Control.
 */
#include "TextBox.h"

namespace controls {

TextBox::TextBox(QWidget* parent, const QString& designName) : QLineEdit(parent), Control(this, designName) {}

} // namespace controls
