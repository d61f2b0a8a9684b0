// The program behind `tavrello render`, `sheets` and `diff-bitmaps`: no windows, no
// bus, and none of the libraries those need, since loading them would be most of the
// time such a command takes. PDF, SVG and raster drawings load their readers when opened.

#include "Subcommand.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("tavrello");
    QCoreApplication::setApplicationVersion(TAVRELLO_VERSION);
    return app::dispatch(app::Program::Draw, argv);
}
