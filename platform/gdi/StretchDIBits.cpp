#include "Gdi.h"

namespace gdi {

// FIXME: scaled drawing is not written yet; nothing is drawn.
int32_t StretchDIBits(HDC, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*,
                      const BITMAPINFO*, UINT, DWORD) {
    return 0;
}

} // namespace gdi
