#pragma once

#include "Control.h"
#include "ImageList.h"

#include <QWidget>

#include <memory>
#include <vector>

class QIcon;
class QToolButton;

namespace controls {

// A toolbar along the top of a form, with buttons addressed by index from 1 (as the
// commands are chosen by index). Separators and hidden buttons count as buttons. A
// check button changes its own state before its ButtonClick arrives.
class Toolbar : public QWidget, public Control {
    Q_OBJECT
public:
    enum class ButtonStyle { Default = 0, Check = 1, Separator = 3 };

    Toolbar(QWidget* parent, const QString& designName, const ImageList* images);
    ~Toolbar() override;

    // Appends a button; image 0 = none. Returns its index.
    int AddButton(ButtonStyle style, int image, const QString& toolTip, const QString& description = {});
    int Count() const { return static_cast<int>(buttons_.size()); }

    // Button properties by index 1..Count; ControlError 380 outside.
    ButtonStyle Style(int index) const;
    int Image(int index) const;
    QString Description(int index) const;
    QString ButtonToolTip(int index) const;
    void SetButtonToolTip(int index, const QString& text);
    bool ButtonVisible(int index) const;
    void SetButtonVisible(int index, bool visible);
    bool ButtonEnabled(int index) const;
    void SetButtonEnabled(int index, bool enabled);
    // 1 pressed, 0 not; only a check button stays pressed. Setting it raises no click.
    int ButtonValue(int index) const;
    void SetButtonValue(int index, int value);
    QToolButton* button(int index) const;
    // Replaces the picture of a button with an icon of its own (a themed icon, say);
    // the image list and the button's Image index stay.
    void SetButtonIcon(int index, const QIcon& icon);

signals:
    void ButtonClick(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Button;
    Button& at(int index) const;
    void placeButtons();

    const ImageList* images_;
    std::vector<std::unique_ptr<Button>> buttons_;
};

} // namespace controls
