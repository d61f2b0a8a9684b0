#include "frmViewOptions.h"

#include "Resolution.h"

#include "host/modMain.h"
#include "host/modResources.h"
#include "platform/system/SettingsStore.h"

#include <QAction>
#include <QKeySequence>

#include <exception>
#include <string>

namespace viewer {

namespace {

QString q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

frmViewOptions::frmViewOptions() : Form(QStringLiteral("frmViewOptions"), 4305, 2955) {
    SetCaption(QStringLiteral("Options"));
    // A fixed dialog frame without minimise and maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    QWidget* c = client();
    lblRes = new controls::Label(c, QStringLiteral("lblRes"), QStringLiteral("Image resolution:"));
    lblRes->Move(600, 480, 1572, 252);
    lblLow = new controls::Label(c, QStringLiteral("lblLow"), QStringLiteral("Low"));
    lblLow->Move(600, 1080, 1212, 252);
    lblHigh = new controls::Label(c, QStringLiteral("lblHigh"), QStringLiteral("High"));
    lblHigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblHigh->Move(2376, 1080, 1452, 216);
    ResolutionSlider = new controls::Slider(c, QStringLiteral("ResolutionSlider"));
    ResolutionSlider->SetMin(1);
    ResolutionSlider->SetMax(8);
    ResolutionSlider->SetSmallChange(1);
    ResolutionSlider->SetLargeChange(1);
    ResolutionSlider->SetTickFrequency(1);
    ResolutionSlider->SetValue(3);
    ResolutionSlider->Move(600, 1440, 3228, 240);
    cmdViewOptionsOK = new controls::CommandButton(c, QStringLiteral("cmdViewOptionsOK"), QStringLiteral("OK"));
    cmdViewOptionsOK->Move(792, 2160, 1272, 372);
    cmdViewOptionsCancel =
        new controls::CommandButton(c, QStringLiteral("cmdViewOptionsCancel"), QStringLiteral("Cancel"));
    cmdViewOptionsCancel->Move(2280, 2160, 1272, 372);

    connect(cmdViewOptionsOK, &controls::CommandButton::Click, this, [this] { cmdViewOptionsOK_Click(); });
    connect(cmdViewOptionsCancel, &controls::CommandButton::Click, this, [this] { cmdViewOptionsCancel_Click(); });

    // Enter presses OK and Esc Cancel, as in every dialog; the dialog is a form of its
    // own rather than a QDialog, so the keys are its actions.
    cmdViewOptionsOK->setDefault(true);
    const auto key = [this](const QString& name, const QList<QKeySequence>& keys, controls::CommandButton* button) {
        auto* action = new QAction(name, this);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, button, &QPushButton::click);
        addAction(action);
    };
    key(QStringLiteral("actOK"), {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, cmdViewOptionsOK);
    key(QStringLiteral("actCancel"), {QKeySequence(Qt::Key_Escape)}, cmdViewOptionsCancel);
}

frmViewOptions::~frmViewOptions() {
    Terminate();
}

void frmViewOptions::Form_Load() {
    // The slider shows the step the next comparison renders at: a stored text that is
    // not a whole number from 1 to 7 renders at the largest size, so it shows 8.
    try {
        ResolutionSlider->SetValue(ResolutionStep(sys::SettingsStore::get("Resolution", kDefaultResolution)));
    } catch (...) {
        ResolutionSlider->SetValue(ResolutionStep(kDefaultResolution));
    }
    InitOptionStrings();
    Show();
}

void frmViewOptions::InitOptionStrings() {
    using namespace host;
    SetCaption(q(resOptionsTitle));
    lblRes->SetCaption(q(resImageResolution));
    lblLow->SetCaption(q(resLow));
    lblHigh->SetCaption(q(resHigh));
    cmdViewOptionsOK->SetCaption(q(resOK));
    cmdViewOptionsCancel->SetCaption(q(resCancel));
    SetLocaleFont(Font());
    for (controls::Control* control :
         std::initializer_list<controls::Control*>{lblRes, lblLow, lblHigh, cmdViewOptionsOK, cmdViewOptionsCancel})
        SetLocaleFont(control->Font());
}

void frmViewOptions::cmdViewOptionsOK_Click() {
    try {
        sys::SettingsStore::save("Resolution", std::to_string(ResolutionSlider->Value()));
    } catch (const std::exception& e) {
        // The dialog stays open, so the choice is not lost without a word.
        host::ShowMessage(e.what());
        return;
    }
    Unload();
}

void frmViewOptions::cmdViewOptionsCancel_Click() {
    Unload();
}

} // namespace viewer
