// The default window icon: the logo's square mark with its two arrows, 29 x 32 RGBA.
#pragma once

#include "app_context/context.h"

namespace tarnik::app_context {

inline constexpr int kWindowIconWidth = 29;
inline constexpr int kWindowIconHeight = 32;

// Borrows the constant pixels; straight alpha, rows top to bottom.
shell::Icon default_window_icon();

}  // namespace tarnik::app_context
