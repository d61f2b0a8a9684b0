#pragma once

#include <QStringList>

#include <functional>
#include <vector>

namespace app {

// One `tavrello NAME ...` subcommand. `run` gets the arguments after the name and
// returns the process's exit code.
struct Subcommand {
    const char* name;
    const char* summary;
    std::function<int(const QStringList& arguments)> run;
    // Runs under a QApplication (windows, the offscreen platform when there is no
    // display) instead of a QCoreApplication.
    bool widgets = false;
    // Runs on the offscreen platform and without dialogs (messages to standard error)
    // unless "--show" is among its arguments.
    bool offscreenUnlessShown = false;
};

// Each subcommand file adds itself to this list (see main.cpp).
std::vector<Subcommand>& subcommands();

} // namespace app
