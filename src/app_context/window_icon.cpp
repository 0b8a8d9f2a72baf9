// The window icon is drawn by the compiler: a few shapes, 4 x 4 samples a pixel, composited
// into constant RGBA bytes. The program holds no image decoder and opens no icon file.
#include "app_context/window_icon.h"

#include <array>
#include <cstdint>

namespace tarnik::app_context {

namespace {

constexpr int kW = kWindowIconWidth;
constexpr int kH = kWindowIconHeight;
constexpr int kSamples = 4;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBlue{59, 130, 246};  // #3b82f6, the product's primary colour
constexpr Rgb kSky{96, 165, 250};   // #60a5fa
constexpr Rgb kCyan{34, 211, 238};  // #22d3ee

constexpr double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

constexpr bool in_rounded_rect(double x, double y, double x0, double y0, double x1, double y1, double r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  double cx = clamp(x, x0 + r, x1 - r);
  double cy = clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Within half_width of the segment a-b.
constexpr bool on_segment(double x, double y, double ax, double ay, double bx, double by, double half_width) {
  double dx = bx - ax, dy = by - ay;
  double t = clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0, 1);
  double qx = ax + t * dx - x, qy = ay + t * dy - y;
  return qx * qx + qy * qy <= half_width * half_width;
}

constexpr bool in_circle(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

constexpr double cross(double ax, double ay, double bx, double by, double x, double y) {
  return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}

constexpr bool in_triangle(double x, double y, double ax, double ay, double bx, double by, double cx,
                           double cy) {
  double d1 = cross(ax, ay, bx, by, x, y), d2 = cross(bx, by, cx, cy, x, y), d3 = cross(cx, cy, ax, ay, x, y);
  bool neg = d1 < 0 || d2 < 0 || d3 < 0;
  bool pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// The layers, bottom to top; answers whether the sample point is covered by layer `layer`.
constexpr int kLayers = 4;
constexpr bool covered(int layer, double x, double y) {
  switch (layer) {
    case 0:  // the square mark: a rounded frame
      return in_rounded_rect(x, y, 1.5, 3, 27.5, 29, 5) && !in_rounded_rect(x, y, 3.7, 5.2, 25.3, 26.8, 2.8);
    case 1:  // circuit traces ending in pads
      return on_segment(x, y, 1.5, 10, 7, 10, 0.65) || in_circle(x, y, 8, 10, 1.4) ||
             on_segment(x, y, 22, 23, 27.5, 23, 0.65) || in_circle(x, y, 21, 23, 1.4);
    case 2:  // the lower arrow
      return on_segment(x, y, 12.5, 25, 20.3, 16.7, 1.1) ||
             in_triangle(x, y, 23, 14, 22.29, 19.65, 17.35, 14.71);
    case 3:  // the upper arrow
      return on_segment(x, y, 7, 23, 17.8, 12.2, 1.2) ||
             in_triangle(x, y, 20.5, 9.5, 19.79, 15.15, 14.85, 10.21);
  }
  return false;
}

constexpr Rgb layer_colour(int layer) { return layer == 0 || layer == 1 ? kBlue : layer == 2 ? kSky : kCyan; }

constexpr std::array<std::uint8_t, kW * kH * 4> draw() {
  std::array<std::uint8_t, kW * kH * 4> px{};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      double r = 0, g = 0, b = 0, a = 0;  // premultiplied
      for (int layer = 0; layer < kLayers; ++layer) {
        int hits = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            if (covered(layer, x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples)) ++hits;
          }
        }
        double cover = static_cast<double>(hits) / (kSamples * kSamples);
        Rgb c = layer_colour(layer);
        r = c.r * cover + r * (1 - cover);
        g = c.g * cover + g * (1 - cover);
        b = c.b * cover + b * (1 - cover);
        a = cover + a * (1 - cover);
      }
      std::size_t i = static_cast<std::size_t>((y * kW + x) * 4);
      if (a > 0) {
        px[i] = static_cast<std::uint8_t>(r / a + 0.5);
        px[i + 1] = static_cast<std::uint8_t>(g / a + 0.5);
        px[i + 2] = static_cast<std::uint8_t>(b / a + 0.5);
        px[i + 3] = static_cast<std::uint8_t>(a * 255 + 0.5);
      }
    }
  }
  return px;
}

constexpr std::array<std::uint8_t, kW* kH* 4> kPixels = draw();

}  // namespace

shell::Icon default_window_icon() { return shell::Icon{kW, kH, kPixels}; }

}  // namespace tarnik::app_context
