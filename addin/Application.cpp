#include "Application.h"

#include "ViewerWindows.h"

#include "host/HostObject.h"
#include "host/HostState.h"
#include "host/modMain.h"
#include "host/modResources.h"
#include "platform/automation/AutomationError.h"
#include "platform/controls/Twips.h"
#include "platform/system/Process.h"
#include "viewer/frmPixViewer.h"

#include <QObject>
#include <QString>

#include <array>

namespace host::addin {

using automation::AutomationError;
namespace err = automation::err;

automation::Variant CallerObject;

namespace {

constexpr std::array<int32_t, 4> kDocumentTypes{0, 1, 2, 3};
constexpr const char* kStartCompare = "StartCompare";
constexpr const char* kUpdateStartCompare = "UpdateStartCompare";
constexpr int32_t kWatchPreference = 5009;

// The smallest viewer that is still usable when the host asks to be watched, and the
// size and place it is given otherwise, in twips.
constexpr double kMinHeightTwips = 500;
constexpr double kMinWidthTwips = 3000;
constexpr double kFixedHeightTwips = 12960;
constexpr double kFixedWidthTwips = 14505;
constexpr double kFixedTopTwips = 120;
constexpr double kFixedLeftTwips = 105;

std::string menuItemText() {
    return std::string(kMenuItemPrefix) + resHostMenu;
}

// A revision passes when it sorts after "13" by UTF-16 code units: "13.0", "14.0" and
// "9.0" pass; "13", "12.5" and "100" do not.
bool revisionPasses(const std::string& revision) {
    return QString::fromStdString(revision).compare(QStringLiteral("13"), Qt::CaseSensitive) > 0;
}

// The preference counts only as the number 1: a True reported as -1 does not.
bool equalsOne(const automation::Variant& value) {
    try {
        return !value.isEmpty() && value.toDouble() == 1.0;
    } catch (const AutomationError&) {
        return false; // a value that is no number is not 1
    }
}

} // namespace

int32_t comparisonStatus(bool compared, int32_t messageId, size_t filesWritten) {
    constexpr int32_t kMsgCompareFailed = 34;
    // A drawing that is a folder (200 to 202) is, to a caller, a drawing that is no
    // existing file (36 to 38): the result keeps the design's numbers.
    if (messageId >= 200 && messageId <= 202)
        return messageId - 200 + 36;
    if (messageId != 0)
        return messageId;
    if (compared && filesWritten == 3)
        return 0;
    return kMsgCompareFailed;
}

Application::Application() = default;

Application::~Application() {
    // The window stays open (ViewerWindows keeps it); only its news stops coming here.
    forgetWindow();
    CallerObject = automation::Variant();
}

void Application::adoptWindow(std::shared_ptr<viewer::frmPixViewer> window) {
    forgetWindow();
    frmMyPixViewer_ = std::move(window);
    unloadConnection_ = QObject::connect(frmMyPixViewer_.get(), &viewer::frmPixViewer::unloadmyform,
                                         frmMyPixViewer_.get(), [this] { unloadmyform(); });
}

void Application::forgetWindow() {
    QObject::disconnect(unloadConnection_);
    unloadConnection_ = {};
    frmMyPixViewer_.reset();
}

void Application::unloadmyform() {
    raiseEvent(1);
    forgetWindow();
}

// ---- CorvaneAddin

bool Application::ConnectToCorvane(std::shared_ptr<automation::DispatchObject> ThisCorvane, int32_t Cookie) {
    HostApp = asHostApplication(std::move(ThisCorvane));
    const std::string revision = HostApp->RevisionNumber();
    const bool revisionOk = revisionPasses(revision);
    // The texts are read also for a host that is refused, as the host's language
    // folder is looked at either way.
    const bool stringsOk = LoadStrings();
    if (!revisionOk)
        throw AutomationError(err::E_FAIL, "ConnectToCorvane: host revision '" + revision +
                                               "' is not newer than 13; no menu item was added");
    if (!stringsOk)
        throw AutomationError(err::E_FAIL, "ConnectToCorvane: " + stringsLastError() + "; no menu item was added");

    // The module instance handle has no meaning outside Windows; this process's id
    // names the add-in's module just as uniquely.
    HostApp->SetAddinCallbackInfo(sys::GetCurrentProcessId(), shared_from_this(), Cookie);
    const std::string item = menuItemText();
    for (const int32_t type : kDocumentTypes)
        HostApp->AddMenuItem(type, Cookie, item, 0, kStartCompare, kUpdateStartCompare, "");
    host_ = HostApp;
    WatchHost = equalsOne(HostApp->GetUserPreference(kWatchPreference, automation::Variant()));
    HostProcessId = HostApp->GetProcessID();
    OwnProcessId = sys::GetCurrentProcessId();
    StartWatchdog();
    return true;
}

bool Application::DisconnectFromCorvane() {
    // Without a connect there are no menu items of ours to remove.
    if (const std::shared_ptr<HostApplication> app = host_ ? host_ : HostApp) {
        const std::string item = menuItemText();
        for (const int32_t type : kDocumentTypes)
            app->RemoveMenuItem(type, item, kStartCompare);
    }
    host_.reset();
    if (frmMyPixViewer_) {
        // Held here: the unload empties frmMyPixViewer_ through unloadmyform.
        const std::shared_ptr<viewer::frmPixViewer> window = frmMyPixViewer_;
        window->Unload();
    }
    return true;
}

// ---- _Application

void Application::StartCompare() {
    if (!frmMyPixViewer_) {
        adoptWindow(ViewerWindows::open());
        frmMyPixViewer_->InitStrings();
    }
    const std::shared_ptr<viewer::frmPixViewer> window = frmMyPixViewer_;
    window->Show();
    if (WatchHost) {
        if (window->Height() < kMinHeightTwips || window->Width() < kMinWidthTwips) {
            window->SetHeight(kFixedHeightTwips);
            window->SetWidth(kFixedWidthTwips);
            window->move(controls::TwipsToPixelsX(kFixedLeftTwips), controls::TwipsToPixelsY(kFixedTopTwips));
        }
        // In front of every window, the host's included, without staying on top.
        bool topmost = true;
        SetTopmost(window.get(), topmost);
        topmost = false;
        SetTopmost(window.get(), topmost);
    }
    window->activateWindow();
    window->setFocus();
}

void Application::StartCompare2(automation::Variant& obj) {
    adoptWindow(ViewerWindows::open());
    const std::shared_ptr<viewer::frmPixViewer> window = frmMyPixViewer_;
    LoadStrings(); // a failure shows whatever texts are in memory
    window->InitStrings();
    window->Show();
    CallerObject = obj;
}

void Application::makeEvent() {
    raiseEvent(1);
}

int32_t Application::UpdateStartCompare() {
    // Without a host there is no document that could block the command.
    if (!HostApp)
        return 1;
    const std::shared_ptr<HostDocument> doc = HostApp->ActiveDoc();
    if (!doc)
        return 1;
    int32_t result = 1;
    if (doc->GetBlockingState() != 0)
        result = 0;
    const int32_t type = doc->GetType();
    const std::shared_ptr<automation::DispatchObject> sketch = doc->GetActiveSketch2();
    if ((type == 1 || type == 2) && sketch)
        result = 0;
    return result;
}

int32_t Application::CompareDrawings(std::string& Filename1, std::string& Filename2, std::string& Results,
                                     int32_t& Options) {
    ComparisonRequest request;
    request.Filename1 = Filename1;
    request.Filename2 = Filename2;
    request.Results = Results;
    request.Options = Options;
    return runComparison(request).status;
}

} // namespace host::addin
