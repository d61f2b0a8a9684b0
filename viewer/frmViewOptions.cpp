#include "frmViewOptions.h"

#include "Resolution.h"
#include "ViewerTexts.h"

#include "host/modMain.h"
#include "host/modResources.h"
#include "platform/system/ErrorGuard.h"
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

// The design's height and the rows of the comparison options added below its slider;
// the buttons move down by as much.
constexpr double kOptionsRowsTwips = 1260;

frmViewOptions::frmViewOptions() : Form(QStringLiteral("frmViewOptions"), 4305, 2955 + kOptionsRowsTwips) {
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
    cmdViewOptionsOK->Move(792, 2160 + kOptionsRowsTwips, 1272, 372);
    cmdViewOptionsCancel =
        new controls::CommandButton(c, QStringLiteral("cmdViewOptionsCancel"), QStringLiteral("Cancel"));
    cmdViewOptionsCancel->Move(2280, 2160 + kOptionsRowsTwips, 1272, 372);

    chkAlign = new controls::CheckBox(c, QStringLiteral("chkAlign"), q(Text(ViewerText::OptAlign)));
    chkAlign->Move(600, 1920, 3228, 300);
    lblTolerance = new controls::Label(c, QStringLiteral("lblTolerance"), q(Text(ViewerText::OptTolerance)));
    lblTolerance->Move(600, 2400, 1800, 252);
    ToleranceSlider = new controls::Slider(c, QStringLiteral("ToleranceSlider"));
    ToleranceSlider->SetMin(0);
    ToleranceSlider->SetMax(5);
    ToleranceSlider->SetSmallChange(1);
    ToleranceSlider->SetLargeChange(1);
    ToleranceSlider->SetTickFrequency(1);
    ToleranceSlider->Move(2400, 2400, 1020, 240);
    lblToleranceValue = new controls::Label(c, QStringLiteral("lblToleranceValue"), QStringLiteral("0"));
    lblToleranceValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblToleranceValue->Move(3468, 2400, 360, 252);
    lblIgnoreAreas = new controls::Label(c, QStringLiteral("lblIgnoreAreas"), {});
    lblIgnoreAreas->Move(600, 2880, 2100, 252);
    cmdClearIgnore = new controls::CommandButton(c, QStringLiteral("cmdClearIgnore"), q(Text(ViewerText::OptClear)));
    cmdClearIgnore->Move(2760, 2820, 1068, 372);
    lblTolerance->setBuddy(ToleranceSlider);
    connect(ToleranceSlider, &QSlider::valueChanged, this, [this] { showToleranceValue(); });
    connect(cmdClearIgnore, &controls::CommandButton::Click, this, [this] {
        ignoreAreas_.clear();
        showIgnoreAreas();
    });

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
    // not a whole number from 1 to 7 renders at the largest size, so it shows 8. A
    // store that can't be read shows the default, and the options off.
    if (!sys::guarded([&] {
            ResolutionSlider->SetValue(ResolutionStep(sys::SettingsStore::get("Resolution", kDefaultResolution)));
        }))
        ResolutionSlider->SetValue(ResolutionStep(kDefaultResolution));
    ComparisonOptions options;
    sys::guarded([&] { options = LoadComparisonOptions(); });
    chkAlign->SetValue(options.align ? 1 : 0);
    ToleranceSlider->SetValue(options.tolerance);
    ignoreAreas_ = options.ignore;
    showToleranceValue();
    showIgnoreAreas();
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
    // The texts beyond the design's, from the same table.
    LoadViewerTextsOnce();
    chkAlign->SetCaption(q(Text(ViewerText::OptAlign)));
    lblTolerance->SetCaption(q(Text(ViewerText::OptTolerance)));
    cmdClearIgnore->SetCaption(q(Text(ViewerText::OptClear)));
    showIgnoreAreas();
}

ComparisonOptions frmViewOptions::Options() const {
    ComparisonOptions o;
    o.align = chkAlign->Value() == 1;
    o.tolerance = ToleranceSlider->Value();
    o.ignore = ignoreAreas_;
    return o;
}

// Not const: it changes the dialog's own controls, which the dialog holds by pointer.
// NOLINTNEXTLINE(readability-make-member-function-const)
void frmViewOptions::showToleranceValue() {
    lblToleranceValue->SetCaption(QString::number(ToleranceSlider->Value()));
}

void frmViewOptions::showIgnoreAreas() {
    lblIgnoreAreas->SetCaption(q(Text(ViewerText::OptIgnoreAreas, std::to_string(ignoreAreas_.size()))));
    cmdClearIgnore->setEnabled(!ignoreAreas_.empty());
}

void frmViewOptions::cmdViewOptionsOK_Click() {
    try {
        sys::SettingsStore::save("Resolution", std::to_string(ResolutionSlider->Value()));
        SaveComparisonOptions(Options());
    } catch (const std::exception& e) {
        // The dialog stays open, so the choice is not lost without a word.
        host::ShowMessage(e.what());
        return;
    }
    Unload();
    emit optionsSaved();
}

void frmViewOptions::cmdViewOptionsCancel_Click() {
    Unload();
}

} // namespace viewer
