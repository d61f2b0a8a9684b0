#include "viewer/frmPixViewer.h"

namespace viewer {

void frmPixViewer::RunCompare(int16_t detached) {
    (void)detached;
    outcome = CommandOutcome{};
}

void frmPixViewer::remoteCompareDrawings(int32_t& Options, std::string& Results) {
    RunCompare(static_cast<int16_t>(Options & 1));
    SaveResults(Results);
}

} // namespace viewer
