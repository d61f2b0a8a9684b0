#pragma once

// The viewer's commands against the scripted drawing host: the host connected as
// HostApp, a private results folder in TEMP, and every dialog answered and recorded.

#include "ViewerFixture.h"
#include "support/ScriptedHost.h"

#include "host/HostState.h"
#include "host/modResources.h"
#include "platform/ui/DialogService.h"

#include <QDialog>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// An environment variable set for one test and put back afterwards.
class EnvScope {
public:
    EnvScope(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvScope() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A picture given as strings ('.' white, '#' black, ...) as the bytes of a BMP file.
inline std::vector<uint8_t> asciiBmp(const std::vector<std::string>& rows) {
    const int32_t height = static_cast<int32_t>(rows.size());
    const int32_t width = static_cast<int32_t>(rows[0].size());
    return makeBmp(width, height, [&](int32_t x, int32_t y) -> uint32_t {
        switch (rows[size_t(y)][size_t(x)]) {
        case '#':
            return kBlack;
        case 'r':
            return rgb(255, 0, 0);
        default:
            return kWhite;
        }
    });
}

class CommandTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        host::resetHostState();
        scripted = std::make_shared<ScriptedHost>();
        host::HostApp = scripted;
        host::resMsgCompareFailed = "msg34 compare failed";
        host::resMsgNoResultsFolder = "msg35 no results folder";
        host::resMsgNoDrawing1 = "msg36 no drawing 1";
        host::resMsgNoDrawing2 = "msg37 no drawing 2";
        host::resMsgNoDrawings = "msg38 no drawings";
        ui::DialogService& dialogs = ui::DialogService::instance();
        dialogs.setObserver([this](const ui::DialogRequest& r) { requests.push_back(r); });
        // Message boxes are closed at once; file dialogs answer `fileAnswer` or cancel.
        dialogs.setResponder([this](const ui::DialogRequest& r, QDialog&) {
            if (r.kind == ui::DialogKind::Message || !fileAnswer)
                return r.kind == ui::DialogKind::Message ? ui::DialogResponse{} : ui::DialogResponse::cancel();
            return ui::DialogResponse::choosePath(QString::fromStdString(*fileAnswer));
        });
    }
    void TearDown() override {
        ui::DialogService::instance().setObserver({});
        ViewerTest::TearDown();
        host::resetHostState();
        host::resetStrings();
    }

    // A drawing file on disk (its content is the host's business) that the scripted
    // host renders as `picture`.
    std::string drawing(const std::string& name, const std::vector<std::string>& picture,
                        const std::vector<std::string>& afterRebuild = {}) {
        const std::string path = files.file(name);
        writeFile(path, {'d'});
        scripted->addFile(
            drawingAt(path, asciiBmp(picture), afterRebuild.empty() ? std::vector<uint8_t>{} : asciiBmp(afterRebuild)));
        return path;
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const ui::DialogRequest& r : requests)
            if (r.kind == ui::DialogKind::Message)
                texts.push_back(r.text.toStdString());
        return texts;
    }

    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& c : scripted->calls)
            if (c.find(prefix) != std::string::npos)
                found.push_back(c);
        return found;
    }

    TempDir results;
    EnvScope temp{"TEMP", results.path().string()};
    std::shared_ptr<ScriptedHost> scripted;
    std::vector<ui::DialogRequest> requests;
    std::optional<std::string> fileAnswer;
};

} // namespace testsupport
