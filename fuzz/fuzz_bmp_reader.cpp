// libFuzzer target for the BMP reader: every input is written to a file and loaded
// the two ways the program loads BMP files, then compared against itself.

#include "engine/LoadImage.h"
#include "engine/clsBitmap.h"
#include "platform/automation/AutomationError.h"
#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tavrello-fuzz-" + std::to_string(getpid()) + ".bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        engine::clsBitmap a, b;
        a.SetBitmap2(path);
        b.SetBitmap2(path);
        if (a.Height() <= 32767 && a.Width() <= 32767) {
            automation::Variant ac, rc, adds, rems;
            b.Compare(&a, &a, ac, rc, adds, rems);
        }
    } catch (const automation::AutomationError&) {
    }
    gdi::DeleteObject(engine::LoadImageA(path));
    return 0;
}
