// Numbers as text for the devices, slips, labels and messages the native side writes: the same
// bytes whatever locale the process runs in (GTK takes the desktop's at start, and under
// tr_TR.UTF-8 the C library writes "%.2f" with a decimal comma). Every text of a floating
// value goes through here, never through printf's %f/%g/%e, std::to_string or iostreams.
#pragma once

#include <string>

namespace tarnik::util {

// The value with `decimals` digits after a point (0 to 30): rounded on its exact binary value,
// an exact tie to the even digit (0.125 gives "0.12"), a minus sign when negative ("-0.00" for
// -0.0), no grouping, no exponent. "inf", "-inf", "nan" as printf writes them. The "C" locale's
// printf("%.*f") byte for byte.
std::string fixed_text(double v, int decimals);

enum class Pad { Left, Right };

// fixed_text filled with blanks to at least `width` characters, on the left (printf's "%8.2f",
// the text right-aligned) or on the right ("%-8.2f"); a longer text is kept whole.
std::string fixed_text(double v, int decimals, int width, Pad pad);

// The shortest text that reads back as the same value, in plain notation without exponent; a
// whole number has no point (12.5, 100, 0.30000000000000004).
std::string shortest_text(double v);

}  // namespace tarnik::util
