/*
 * Carries every dialog request through run(), which tells the observer and then either answers
 * without a window or opens a modal Qt dialog. In the interactive path a responder is taken first,
 * the dialog is built to suit it, the scripted answer is scheduled, and exec() blocks until the
 * dialog closes. The result is then read from the dialog or from the scripted answer. The public
 * helpers only fill in a request and reduce the response to a colour, a path or nothing.
 */
#include "DialogService.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

namespace ui {

namespace {

// Unpacks red from the lowest byte upwards: 0xFF8000 becomes red 0, green 128, blue 255. The top
// byte is ignored.
QColor colorFromRef(uint32_t colorRef) {
    return {int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF)};
}

// Inverse of colorFromRef; alpha is dropped and the top byte stays 0.
uint32_t refFromColor(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

QString oneLine(QString text) {
    // The pair goes first so that a CRLF becomes one space; replacing the single characters first
    // would leave two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A message counts as accepted once printed, while the other kinds report a cancel, so callers
// take their ordinary cancelled path. No responder is consulted here, so queued ones stay queued.
DialogResponse headlessResponse(const DialogRequest& request) {
    if (request.kind == DialogKind::Message) {
        const QString title = request.title.isEmpty() ? QStringLiteral("Tavrello") : request.title;
        const QByteArray line = (title + ": " + oneLine(request.text)).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        DialogResponse ok;
        return ok;
    }
    return DialogResponse::cancel();
}

// The dialog of a request, with a typed pointer to it where its result needs one.
struct OpenDialog {
    std::unique_ptr<QDialog> dialog;
    // Makes resultOf report acceptance however the box was closed.
    bool message = false;
    // Both typed pointers are non-owning views of `dialog`, null for other kinds, and valid only
    // while it lives.
    QColorDialog* colorDialog = nullptr;
    QFileDialog* fileDialog = nullptr;
};

std::unique_ptr<QMessageBox> messageBoxFor(const DialogRequest& request) {
    auto box = std::make_unique<QMessageBox>(request.owner);
    box->setWindowTitle(request.title.isEmpty() ? QStringLiteral("Tavrello") : request.title);
    box->setText(request.text);
    box->setIcon(QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

// A scripted dialog is Qt's own, whatever the platform would show, so that it can be answered.
std::unique_ptr<QColorDialog> colorDialogFor(const DialogRequest& request, bool scripted) {
    // Every call starts from sixteen black custom colours that are not kept.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor(0, 0, 0));
    auto dlg = std::make_unique<QColorDialog>(colorFromRef(request.colorRef), request.owner);
    if (!request.title.isEmpty())
        dlg->setWindowTitle(request.title);
    if (scripted)
        dlg->setOption(QColorDialog::DontUseNativeDialog);
    return dlg;
}

void startIn(QFileDialog& dialog, const QString& initialPath) {
    if (initialPath.isEmpty())
        return;
    // Only an existing folder changes the directory alone; anything else, including a file that
    // does not exist yet, is preselected by name.
    if (QFileInfo(initialPath).isDir())
        dialog.setDirectory(initialPath);
    else
        dialog.selectFile(initialPath);
}

std::unique_ptr<QFileDialog> fileDialogFor(const DialogRequest& request, bool scripted) {
    auto dlg = std::make_unique<QFileDialog>(request.owner, request.title);
    const bool save = request.kind == DialogKind::SaveFile;
    dlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a new name whatever existingOnly says; that flag matters for open dialogs
    // only.
    dlg->setFileMode(save || !request.existingOnly ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The result files are replaced without a question, as the save command expects.
    dlg->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (scripted)
        dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty())
        dlg->setNameFilters(filters);
    if (!request.defaultSuffix.isEmpty())
        dlg->setDefaultSuffix(request.defaultSuffix);
    startIn(*dlg, request.initialPath);
    return dlg;
}

OpenDialog dialogFor(const DialogRequest& request, bool scripted) {
    OpenDialog open;
    switch (request.kind) {
    case DialogKind::Message:
        open.dialog = messageBoxFor(request);
        open.message = true;
        break;
    case DialogKind::Color: {
        auto dlg = colorDialogFor(request, scripted);
        // The raw pointer has to be taken before the move, which leaves `dlg` null.
        open.colorDialog = dlg.get();
        open.dialog = std::move(dlg);
        break;
    }
    case DialogKind::OpenFile:
    case DialogKind::SaveFile: {
        auto dlg = fileDialogFor(request, scripted);
        open.fileDialog = dlg.get();
        open.dialog = std::move(dlg);
        break;
    }
    }
    return open;
}

// A scripted answer arrives through the dialog's own modal loop, once it is shown, just as a
// user's click would; `answer` holds it from then on.
void answerOnceShown(const OpenDialog& open, const DialogRequest& request, const DialogService::Responder& responder,
                     std::optional<DialogResponse>& answer) {
    QDialog* target = open.dialog.get();
    QColorDialog* colorDialog = open.colorDialog;
    // The zero timer cannot fire until exec() runs the event loop, and having `target` as context
    // drops the call if the dialog is destroyed first. `request` and `answer` are captured by
    // reference, so both must outlive exec(); the responder is copied.
    QTimer::singleShot(0, target, [&request, &answer, target, colorDialog, r = responder]() {
        answer = r(request, *target);
        // Set before done(), because resultOf reads the colour back from the dialog. An accepting
        // answer without a colour therefore returns the initial one.
        if (colorDialog && answer->colorRef)
            colorDialog->setCurrentColor(colorFromRef(*answer->colorRef));
        // done() rather than accept(): the file dialog would check the name and could
        // open a box of its own.
        target->done(answer->accept ? QDialog::Accepted : QDialog::Rejected);
    });
}

// Builds the response from the closed dialog. `answer` is empty when a user closed it, and matters
// only for file dialogs, since a scripted colour has already been put into the dialog.
DialogResponse resultOf(const OpenDialog& open, bool accepted, const std::optional<DialogResponse>& answer) {
    DialogResponse result;
    result.accept = accepted || open.message;
    if (open.colorDialog && accepted)
        result.colorRef = refFromColor(open.colorDialog->currentColor());
    if (open.fileDialog && accepted) {
        // A scripted path is taken as given, without asking the dialog, so it need not exist or
        // match the filters.
        if (answer)
            result.path = answer->path;
        else if (!open.fileDialog->selectedFiles().isEmpty())
            result.path = open.fileDialog->selectedFiles().constFirst();
        // Accepting without a path becomes a cancel, so an accepted file response has a non-empty
        // path.
        result.accept = !result.path.isEmpty();
    }
    return result;
}

} // namespace

QStringList qtNameFilters(const QString& pipeFilter) {
    QStringList filters;
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    // Steps over complete pairs only. "Bitmap (*.BMP)|*.BMP|All" has three parts, so "All", which
    // lacks a pattern, is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Collapses the blanks around separators: "*.bmp; *.jpg" ends up as "*.bmp *.jpg". A
        // pattern of only blanks or semicolons becomes empty and its pair is skipped.
        patterns = patterns.simplified();
        if (patterns.isEmpty())
            continue;
        // Qt takes the patterns from the last parenthesis of a filter, so a description
        // that already shows them ("Bitmap (*.Compare.BMP)") must not show them twice.
        if (description.endsWith(QLatin1Char(')')) &&
            description.contains(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters << description;
        else
            filters << (description.isEmpty() ? patterns : description + " (" + patterns + ")");
    }
    return filters;
}

DialogService& DialogService::instance() {
    static DialogService service;
    return service;
}

bool DialogService::headlessWanted(const QStringList& arguments) {
    if (arguments.contains(QLatin1String("--no-dialogs")))
        return true;
    // A variable that is set but empty counts as not set. QT_QPA_PLATFORM=offscreen makes this
    // false even without a display.
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void DialogService::setHeadless(bool headless) {
    toldHeadless_ = headless;
}

bool DialogService::headless() const {
    // Evaluated at every call, so requests made before the QApplication exists are headless and
    // later ones can be interactive. A plain QCoreApplication fails the cast and also counts as
    // headless.
    return toldHeadless_ || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr;
}

void DialogService::setResponder(Responder responder) {
    standing_ = std::move(responder);
}

void DialogService::queueResponder(Responder responder) {
    queued_.push_back(std::move(responder));
}

// The observer is left in place; it is cleared separately through setObserver.
void DialogService::clearResponders() {
    standing_ = nullptr;
    queued_.clear();
}

void DialogService::setObserver(Observer observer) {
    observer_ = std::move(observer);
}

std::optional<DialogService::Responder> DialogService::takeResponder() {
    if (!queued_.empty()) {
        // Taken off the queue before it is called, so a dialog opened from inside a responder gets
        // the next one, not the same one again.
        Responder r = std::move(queued_.front());
        queued_.erase(queued_.begin());
        return r;
    }
    // Returned as a copy, so the standing responder goes on answering later dialogs.
    if (standing_)
        return standing_;
    return std::nullopt;
}

void DialogService::showMessage(const QString& text, QWidget* owner, const QString& title) {
    DialogRequest request;
    request.kind = DialogKind::Message;
    request.title = title;
    request.text = text;
    request.owner = owner;
    run(request);
}

std::optional<uint32_t> DialogService::chooseColor(uint32_t initialColorRef, QWidget* owner) {
    DialogRequest request;
    request.kind = DialogKind::Color;
    // Drops the top byte, so observers and responders see a plain 24-bit colour: 0x010000FF is
    // passed on as 0x0000FF.
    request.colorRef = initialColorRef & 0xFFFFFF;
    request.owner = owner;
    DialogResponse response = run(request);
    if (!response.accept || !response.colorRef)
        return std::nullopt;
    return *response.colorRef;
}

QString DialogService::getOpenFileName(const DialogRequest& request) {
    // Works on a copy so that the kind can be forced, whatever the caller left in it.
    DialogRequest r = request;
    r.kind = DialogKind::OpenFile;
    DialogResponse response = run(r);
    return response.accept ? response.path : QString();
}

QString DialogService::getSaveFileName(const DialogRequest& request) {
    DialogRequest r = request;
    r.kind = DialogKind::SaveFile;
    DialogResponse response = run(r);
    return response.accept ? response.path : QString();
}

DialogResponse DialogService::run(const DialogRequest& request) {
    // Called before the dialog opens, since an interactive request blocks until it is closed.
    if (observer_)
        observer_(request);
    return headless() ? headlessResponse(request) : runInteractive(request);
}

DialogResponse DialogService::runInteractive(const DialogRequest& request) {
    // Taken before the dialog is built, because having a responder decides whether Qt's own dialog
    // is forced. One request uses up at most one queued responder.
    const std::optional<Responder> responder = takeResponder();
    const OpenDialog open = dialogFor(request, responder.has_value());
    // Lives in this frame across exec(), as the scheduled lambda writes into it.
    std::optional<DialogResponse> answer;
    if (responder)
        answerOnceShown(open, request, *responder, answer);
    const bool accepted = open.dialog->exec() == QDialog::Accepted;
    // The dialog is still alive here, which resultOf needs; it is destroyed when `open` leaves
    // scope.
    return resultOf(open, accepted, answer);
}

} // namespace ui
