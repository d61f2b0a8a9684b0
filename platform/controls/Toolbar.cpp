/*
 * Builds a row of tool buttons and separator lines and reports user clicks by 1-based index.
 * AddButton creates the Qt widget, records it in buttons_ and lays out the row again; the property
 * methods reach their entry through at, which checks the index. Layout runs again whenever a
 * button is added, shown or hidden, or the toolbar is resized.
 */
#include "Toolbar.h"

#include "ControlError.h"

#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolButton>

#include <string>

namespace controls {

// One entry of the row. Exactly one of tool and line is set, by style, so code that needs a real
// button tests tool first. Qt's parent-child tree owns the widgets, not this struct.
struct Toolbar::Button {
    ButtonStyle style = ButtonStyle::Default;
    int image = 0;
    QString description;
    // The wanted state, kept apart from the widget because QWidget::isVisible is also false while
    // a parent is hidden.
    bool visible = true;
    QToolButton* tool = nullptr; // buttons
    QFrame* line = nullptr;      // separators
    QWidget* widget() const { return tool ? static_cast<QWidget*>(tool) : line; }
};

// The image list is borrowed: it may be null, and otherwise must outlive the toolbar, since each
// layout reads its image size.
Toolbar::Toolbar(QWidget* parent, const QString& designName, const ImageList* images)
    : QWidget(parent), Control(this, designName), images_(images) {}

// Defined here, where Button is a complete type, as the unique_ptr elements need for their
// deletion.
Toolbar::~Toolbar() = default;

int Toolbar::AddButton(ButtonStyle style, int image, const QString& toolTip, const QString& description) {
    auto b = std::make_unique<Button>();
    b->style = style;
    b->image = image;
    b->description = description;
    // Taken before the entry is appended, so the first button gets 1.
    const int index = Count() + 1;
    if (style == ButtonStyle::Separator) {
        b->line = new QFrame(this);
        b->line->setFrameShape(QFrame::VLine);
        b->line->setFrameShadow(QFrame::Sunken);
        b->line->setObjectName(objectName() + QStringLiteral("_Button%1").arg(index));
    } else {
        b->tool = new QToolButton(this);
        b->tool->setObjectName(objectName() + QStringLiteral("_Button%1").arg(index));
        b->tool->setAutoRaise(true);
        b->tool->setToolTip(toolTip);
        b->tool->setAccessibleName(description.isEmpty() ? toolTip : description);
        b->tool->setCheckable(style == ButtonStyle::Check);
        // A click leaves the keyboard focus where it was.
        b->tool->setFocusPolicy(Qt::NoFocus);
        if (images_ && image > 0) {
            const QImage picture = images_->Image(image);
            b->tool->setIcon(QIcon(QPixmap::fromImage(picture)));
            b->tool->setIconSize(picture.size());
        }
        // QToolButton has toggled its checked state before `clicked` is emitted.
        connect(b->tool, &QToolButton::clicked, this, [this, index] { emit ButtonClick(index); });
    }
    buttons_.push_back(std::move(b));
    placeButtons();
    return index;
}

// Turns a 1-based index into the entry, so index 1 is buttons_[0]; 0 or Count() + 1 throws.
Toolbar::Button& Toolbar::at(int index) const {
    if (index < 1 || index > Count())
        throw ControlError(err::InvalidPropertyValue, "toolbar '" + objectName().toStdString() + "' has no button " +
                                                          std::to_string(index) + " (1.." + std::to_string(Count()) +
                                                          ")");
    return *buttons_[static_cast<size_t>(index - 1)];
}

Toolbar::ButtonStyle Toolbar::Style(int index) const {
    return at(index).style;
}
int Toolbar::Image(int index) const {
    return at(index).image;
}
QString Toolbar::Description(int index) const {
    return at(index).description;
}
QToolButton* Toolbar::button(int index) const {
    return at(index).tool;
}

void Toolbar::SetButtonIcon(int index, const QIcon& icon) {
    if (Button& b = at(index); b.tool)
        b.tool->setIcon(icon);
}

QString Toolbar::ButtonToolTip(int index) const {
    const Button& b = at(index);
    return b.tool ? b.tool->toolTip() : QString();
}

void Toolbar::SetButtonToolTip(int index, const QString& text) {
    if (Button& b = at(index); b.tool)
        b.tool->setToolTip(text);
}

bool Toolbar::ButtonVisible(int index) const {
    return at(index).visible;
}

void Toolbar::SetButtonVisible(int index, bool visible) {
    Button& b = at(index);
    b.visible = visible;
    // Works for separators too, since widget picks whichever of the two pointers is set.
    b.widget()->setVisible(visible);
    placeButtons();
}

bool Toolbar::ButtonEnabled(int index) const {
    return at(index).widget()->isEnabled();
}
void Toolbar::SetButtonEnabled(int index, bool enabled) {
    at(index).widget()->setEnabled(enabled);
}

int Toolbar::ButtonValue(int index) const {
    const Button& b = at(index);
    return b.tool && b.tool->isChecked() ? 1 : 0;
}

void Toolbar::SetButtonValue(int index, int value) {
    Button& b = at(index);
    if (b.tool && b.tool->isCheckable())
        b.tool->setChecked(value != 0); // `clicked` is only for the user
}

void Toolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

// Buttons sit in a row from the left; hidden buttons take no room.
void Toolbar::placeButtons() {
    // With 16 x 16 images a button is 24 pixels square. In a toolbar 30 high, top is 3; the first
    // button starts at x = 4 and the next at 29. A toolbar lower than its buttons keeps top at 0.
    const int buttonPx = images_ ? images_->imageSize().height() + 8 : 28;
    const int top = std::max(0, (height() - buttonPx) / 2);
    int x = 4;
    for (const auto& b : buttons_) {
        if (!b->visible)
            continue;
        if (b->line) {
            // A separator takes 8 pixels of the row, with its 4-pixel line in the middle.
            b->line->setGeometry(x + 2, top + 2, 4, buttonPx - 4);
            x += 8;
        } else {
            const int w = images_ ? images_->imageSize().width() + 8 : 28;
            b->tool->setGeometry(x, top, w, buttonPx);
            x += w + 1;
        }
    }
}

} // namespace controls
