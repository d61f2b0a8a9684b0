#pragma once

#include "GdiTypes.h"

namespace gdi::detail {

// Tells the window behind a device context, if any, that its pixels changed.
void markChanged(HDC dc);

} // namespace gdi::detail
