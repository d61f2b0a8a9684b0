#include "viewer/frmPixViewer.h"

namespace viewer {

void frmPixViewer::SaveResults(const std::string& Name) {
    (void)Name;
    outcome.filesWritten.clear();
}

void frmPixViewer::OpenResults() {}

} // namespace viewer
