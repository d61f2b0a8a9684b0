#pragma once

// The drawing host of `tavrello compare` when standard error is a terminal: the
// built-in host, with one progress line as each drawing starts to render and once
// both are rendered.

#include <cstdio>

namespace app {

// Puts the built-in host, reporting to `out`, under "Corvane.Application".
void registerProgressHost(FILE* out);

} // namespace app
