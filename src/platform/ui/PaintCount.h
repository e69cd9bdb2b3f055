// How often a window has been painted: what the benchmarks and tests count paints by.
#pragma once

#include "platform/ui/Types.h"

#include <cstdint>

namespace ui {

// The window's BeginPaint calls since it was made; 0 for no window.
uint64_t PaintsOf(HWND hwnd);

}  // namespace ui
