/*
 * Most questions get a fixed, harmless answer, while the language, the frame and the failures are
 * set through public fields before or during a test. The calls of interest leave counters or lists
 * behind for the test to compare. Opening, activating or closing a document throws, so code that
 * strays into document work shows up as an error. The main window is one shared object, so what
 * the code under test does to it is visible through `frame`.
 */
#pragma once

// A small host for the tests of the texts, the message box and the watchdog: it
// answers GetCurrentLanguage, counts the calls these modules make, can fail chosen
// calls, and has a main window whose enabled state the tests read.

#include "host/HostApplication.h"
#include "platform/automation/AutomationError.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_host {

struct LanguageHostFrame : host::HostFrame {
    bool enabled = true;
    // Makes EnableWindow throw on a frame already obtained, whereas failFrame in the host stops
    // the caller from getting a frame at all.
    bool failEnable = false;
    std::vector<bool> enableCalls;

    int32_t GetHWnd() override { return 4711; }
    void EnableWindow(bool enable) override {
        // Throws before anything is noted: a failed call appears neither in enableCalls nor in
        // `enabled`.
        if (failEnable)
            throw automation::AutomationError(automation::err::E_FAIL, "the host's window is gone");
        enableCalls.push_back(enable);
        enabled = enable;
    }
};

struct LanguageHost : host::HostApplication {
    std::string language = "english";
    bool failLanguage = false;
    bool failFrame = false;
    int languageCalls = 0;
    int exitCalls = 0;
    std::vector<bool> visibleCalls;
    // Frame() returns this same object each time, so a test can read or change it at any point of
    // the run.
    std::shared_ptr<LanguageHostFrame> frame = std::make_shared<LanguageHostFrame>();

    // Being noreturn, it lets overrides that must return a value consist of this call alone.
    [[noreturn]] static void unexpected(const char* what) {
        throw automation::AutomationError(automation::err::E_FAIL, std::string("unexpected host call ") + what);
    }

    std::string RevisionNumber() override { return "30.1"; }
    bool SetAddinCallbackInfo(int32_t, std::shared_ptr<automation::DispatchObject>, int32_t) override { return true; }
    bool AddMenuItem(int32_t, int32_t, const std::string&, int32_t, const std::string&, const std::string&,
                     const std::string&) override {
        return true;
    }
    bool RemoveMenuItem(int32_t, const std::string&, const std::string&) override { return true; }
    automation::Variant GetUserPreference(int32_t, const automation::Variant&) override {
        return automation::Variant::fromInt32(0);
    }
    int32_t GetProcessID() override { return 0; }
    std::shared_ptr<host::HostDocument> ActiveDoc() override { return nullptr; }
    std::shared_ptr<host::HostFrame> Frame() override {
        if (failFrame)
            throw automation::AutomationError(automation::err::E_FAIL, "the host does not answer");
        return frame;
    }
    void setVisible(bool visible) override { visibleCalls.push_back(visible); }
    std::string GetCurrentLanguage() override {
        // Counted before the failure check, so failed attempts are included and a test can tell
        // whether the caller asked again.
        ++languageCalls;
        if (failLanguage)
            throw automation::AutomationError(automation::err::E_FAIL, "no language today");
        return language;
    }
    std::shared_ptr<host::HostDocument> ActivateDoc2(const std::string&, int32_t, int32_t&) override {
        unexpected("ActivateDoc2");
    }
    std::shared_ptr<host::HostDocument> OpenDoc6(const std::string&, int32_t, int32_t, const std::string&, int32_t&,
                                                 int32_t&) override {
        unexpected("OpenDoc6");
    }
    bool CloseDoc(const std::string&) override { unexpected("CloseDoc"); }
    // Only counts; the host goes on answering afterwards.
    void ExitApp() override { ++exitCalls; }
    std::string GetOpenFileName(const std::string&, const std::string&, const std::string&, int32_t&, std::string&,
                                std::string&) override {
        // An empty path, with the output arguments left as the caller set them.
        return {};
    }
    std::string LastErrorText() override { return {}; }
};

} // namespace testing_host
