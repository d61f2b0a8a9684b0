// libFuzzer target for the CBF reader: any bytes must either read as an image of the
// size the file claims or fail with an AutomationError.

#include "engine/CbfFile.h"
#include "platform/automation/AutomationError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tavrello-fuzz-" + std::to_string(getpid()) + ".cbf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        engine::CbfImage image = engine::ReadCbfFile(path);
        if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 3)
            std::abort(); // a read that succeeds must give the whole image
    } catch (const automation::AutomationError&) {
    }
    return 0;
}
