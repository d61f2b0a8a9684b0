#pragma once

// One run of FreeCAD's command-line program on a job of ours. A FreeCAD document is
// outside input and FreeCAD runs Python, so the run is fenced in: FreeCAD gets our
// script and nothing else to execute, the document's path travels as data in a JSON
// job file, the run has a private folder of its own as working folder, home and user
// configuration (no user macro, add-on or setting of the user's is loaded), a time
// limit after which its whole process group is killed, and it dies with the thread
// that started it.

#include <chrono>
#include <string>

namespace drawhost {

// FreeCAD's command-line program: `freecadcmd` (Debian's name) or `FreeCADCmd` found
// on PATH; empty when there is none.
std::string findFreecadProgram();

// How long one run may take: TAVRELLO_FREECAD_TIMEOUT seconds when it is a whole number
// from 1 to 3600, else 120 seconds.
std::chrono::milliseconds freecadTimeLimit();

class FreecadRun {
public:
    // Makes the private folder "tavrello-freecad-<pid>-XXXXXX" in TMPDIR (else /tmp),
    // after removing the folders of earlier runs whose process is gone. Throws
    // DrawingError when it can't.
    FreecadRun();
    // Removes the folder with everything in it.
    ~FreecadRun();
    FreecadRun(const FreecadRun&) = delete;
    FreecadRun& operator=(const FreecadRun&) = delete;

    const std::string& folder() const { return folder_; }

    // Writes `script` and `jobJson` into the folder and runs `program` on them within
    // `limit`; returns the text of the answer the script left in result.json. Throws
    // DrawingError naming `subject` (the document) when the program can't be started,
    // runs out of time, or ends without an answer (then with the end of its output).
    std::string run(const std::string& program, const std::string& script, const std::string& jobJson,
                    const std::string& subject, std::chrono::milliseconds limit);

private:
    std::string folder_;
};

} // namespace drawhost
