#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace ui {

enum class DialogKind { Message, Color, OpenFile, SaveFile };

// What a caller asks to be shown. Filters use the form "description|pattern" with
// further pairs after another "|", patterns separated by ";" ("Bitmap (*.BMP)|*.BMP").
struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    QString title;            // window title; messages are titled "Tavrello" unless told
    QString text;             // the message of a message box
    QString filter;           // file dialogs
    QString initialPath;      // file dialogs: a folder or a file name to start from
    QString defaultSuffix;    // file dialogs: appended when the typed name has none
    bool existingOnly = true; // open dialogs: false also accepts a name that does not exist
    uint32_t colorRef = 0;    // colour dialog: initial colour, COLORREF (red in the low byte)
    QWidget* owner = nullptr;
};

// How a scripted answer closes a dialog that is on screen.
struct DialogResponse {
    bool accept = true;               // false cancels (a message box is closed either way)
    QString path;                     // file dialogs: the file to choose
    std::optional<uint32_t> colorRef; // colour dialog: the colour to choose (COLORREF)

    static DialogResponse cancel() {
        DialogResponse r;
        r.accept = false;
        return r;
    }
    static DialogResponse choosePath(QString p) {
        DialogResponse r;
        r.path = std::move(p);
        return r;
    }
    static DialogResponse chooseColor(uint32_t c) {
        DialogResponse r;
        r.colorRef = c;
        return r;
    }
};

// The one place through which every dialog and message box of the program goes.
//
// Interactive: real modal Qt dialogs (the message box is OK-only, without icon). The
// modal loop keeps timers running, so the watchdog and queued work go on meanwhile.
//
// Headless (told so with setHeadless, or when no QApplication exists): a message goes
// to standard error as one line and returns at once; every other dialog is cancelled.
// The offscreen platform alone is not headless: tests see the real dialogs and close
// them through a responder.
//
// A responder answers the dialog that is open (called once it is shown, from the
// dialog's own modal loop); queued responders answer one dialog each, in order, before
// the standing one. Observers see every request, headless or not.
class DialogService {
public:
    using Responder = std::function<DialogResponse(const DialogRequest&, QDialog& dialog)>;
    using Observer = std::function<void(const DialogRequest&)>;

    static DialogService& instance();

    // What a program should tell setHeadless at start: true with "--no-dialogs" among
    // its arguments, or when there is no display to show dialogs on (neither DISPLAY
    // nor WAYLAND_DISPLAY set and no Qt platform chosen with QT_QPA_PLATFORM).
    static bool headlessWanted(const QStringList& arguments);

    void setHeadless(bool headless);
    // True when told so or when there is no QApplication to show a dialog with.
    bool headless() const;

    void setResponder(Responder responder);   // standing answer; empty to clear
    void queueResponder(Responder responder); // answers the next dialog only
    void clearResponders();
    void setObserver(Observer observer); // empty to clear

    // Message box: OK only, no icon, `title` as its caption. Returns once closed.
    void showMessage(const QString& text, QWidget* owner = nullptr, const QString& title = QStringLiteral("Tavrello"));

    // Colour dialog opened on `initialColorRef`; the chosen COLORREF, or nothing when
    // cancelled. Custom colours start black at every call and are not kept.
    std::optional<uint32_t> chooseColor(uint32_t initialColorRef, QWidget* owner = nullptr);

    // File dialogs: the chosen full path, or "" when cancelled.
    QString getOpenFileName(const DialogRequest& request);
    QString getSaveFileName(const DialogRequest& request);

    // The general entry the three forms above go through.
    DialogResponse run(const DialogRequest& request);

private:
    DialogService() = default;
    DialogResponse runInteractive(const DialogRequest& request);
    std::optional<Responder> takeResponder();

    bool toldHeadless_ = false;
    Responder standing_;
    std::vector<Responder> queued_;
    Observer observer_;
};

// "desc|pattern|desc2|p1;p2" becomes the Qt name filters "desc (pattern)" and
// "desc2 (p1 p2)"; a description that already ends in "(pattern)" is kept as it is.
QStringList qtNameFilters(const QString& pipeFilter);

} // namespace ui
