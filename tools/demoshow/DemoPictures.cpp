#include "DemoPictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dax::demoshow {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct TRgb {
  double r = 0, g = 0, b = 0;
};

TRgb Mix(TRgb a, TRgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

double SmoothStep(double e0, double e1, double v) {
  const double t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

uint8_t Byte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

uint32_t Argb(TRgb c, double alpha = 1) {
  return static_cast<uint32_t>(Byte(alpha * 255)) << 24 | static_cast<uint32_t>(Byte(c.r)) << 16 |
         static_cast<uint32_t>(Byte(c.g)) << 8 | Byte(c.b);
}

// A colour along stops at increasing positions in 0 ... 1.
template <size_t N>
TRgb Ramp(const std::array<std::pair<double, TRgb>, N>& stops, double t) {
  if (t <= stops[0].first) return stops[0].second;
  for (size_t i = 1; i < N; ++i) {
    if (t <= stops[i].first) {
      const double span = stops[i].first - stops[i - 1].first;
      return Mix(stops[i - 1].second, stops[i].second, (t - stops[i - 1].first) / span);
    }
  }
  return stops[N - 1].second;
}

TRgb Hsv(double hue, double saturation, double value) {
  const double h = std::fmod(hue < 0 ? hue + 360 : hue, 360) / 60;
  const double c = value * saturation;
  const double x = c * (1 - std::fabs(std::fmod(h, 2) - 1));
  const double m = value - c;
  TRgb rgb;
  switch (static_cast<int>(h)) {
    case 0:
      rgb = {c, x, 0};
      break;
    case 1:
      rgb = {x, c, 0};
      break;
    case 2:
      rgb = {0, c, x};
      break;
    case 3:
      rgb = {0, x, c};
      break;
    case 4:
      rgb = {x, 0, c};
      break;
    default:
      rgb = {c, 0, x};
      break;
  }
  return {(rgb.r + m) * 255, (rgb.g + m) * 255, (rgb.b + m) * 255};
}

// Coverage of a pixel by a shape whose signed distance (negative inside) is `d` pixels.
double Coverage(double d) {
  return Clamp01(0.5 - d);
}

// Signed distance to a rounded rectangle centred at the origin.
double RoundedRectDistance(double x, double y, double halfW, double halfH, double radius) {
  const double qx = std::fabs(x) - (halfW - radius), qy = std::fabs(y) - (halfH - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Signed distance to a five-pointed star pointing up, near its edges (exact enough for
// smoothing them).
double StarDistance(double x, double y, double outer, double inner) {
  const double sector = 2 * kPi / 5;
  double a = std::atan2(x, -y);  // 0 at the top point, clockwise
  a = std::fmod(a + 2 * kPi, sector);
  if (a > sector / 2) a = sector - a;
  const double rho = std::hypot(x, y);
  const double qx = rho * std::cos(a), qy = rho * std::sin(a);
  // The edge from the point (outer, 0) to the notch at half a sector.
  const double nx = inner * std::cos(sector / 2) - outer, ny = inner * std::sin(sector / 2);
  const double len = std::hypot(nx, ny);
  // Outward normal of that edge.
  const double ox = ny / len, oy = -nx / len;
  return (qx - outer) * ox + qy * oy;
}

void Put(TBitmap& bitmap, int x, int y, uint32_t argb) {
  bitmap.SetPixel(x, y, argb);
}

}  // namespace

TBitmap DrawLandscape(int width, int height) {
  TBitmap bitmap(width, height, TPixelFormat::X8R8G8B8);
  const double w = width, h = height;
  const double horizon = 0.62 * h;
  const double sunX = 0.68 * w, sunY = 0.47 * h, sunR = 0.055 * h;
  const std::array<std::pair<double, TRgb>, 4> sky{
      {{0.0, {14, 20, 64}}, {0.45, {92, 52, 128}}, {0.8, {226, 110, 92}}, {1.0, {255, 184, 96}}}};
  // Ridge lines, far to near: height above the horizon in parts of the height, per column.
  struct TRidge {
    double base, a1, f1, p1, a2, f2, p2;
    TRgb color;
  };
  const std::array<TRidge, 3> ridges{{{0.16, 0.05, 3.1, 0.4, 0.02, 11.0, 1.3, {128, 78, 134}},
                                      {0.10, 0.06, 2.3, 2.1, 0.025, 7.0, 0.2, {78, 46, 98}},
                                      {0.04, 0.04, 4.7, 4.0, 0.015, 13.0, 2.2, {34, 24, 52}}}};
  std::vector<std::array<double, 3>> tops(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double u = x / w * 2 * kPi;
    for (size_t k = 0; k < ridges.size(); ++k) {
      const TRidge& r = ridges[k];
      tops[x][k] = horizon - h * (r.base + r.a1 * std::sin(r.f1 * u + r.p1) +
                                  r.a2 * std::sin(r.f2 * u + r.p2));
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      TRgb c;
      if (y < horizon) {
        c = Ramp(sky, y / horizon);
        const double d = std::hypot(x - sunX, y - sunY);
        const double glow = 0.55 * std::exp(-d / (0.12 * h));
        c = Mix(c, {255, 214, 150}, glow);
        c = Mix(c, {255, 240, 200}, Coverage(d - sunR));
        for (size_t k = 0; k < ridges.size(); ++k) {
          const double inside = Coverage(tops[x][k] - y);
          // Haze: each ridge pales towards its foot.
          const double haze = 0.35 * SmoothStep(tops[x][k], horizon, y) * (1 - k * 0.4);
          c = Mix(c, Mix(ridges[k].color, {230, 150, 120}, haze), inside);
        }
      } else {
        // The lake mirrors the sky, darker, with ripples that widen towards the viewer.
        const double depth = (y - horizon) / (h - horizon);
        const double mirrored = std::max(0.0, horizon - (y - horizon) * 0.9);
        c = Mix(Ramp(sky, mirrored / horizon), {10, 16, 40}, 0.35 + 0.5 * depth);
        const double ripple = std::sin(y * 0.09 / (0.3 + depth) + 2 * std::sin(x * 0.004));
        c = Mix(c, {255, 200, 150}, 0.06 * (ripple + 1) * (1 - depth));
        const double sunPath = std::exp(-std::fabs(x - sunX) / (0.03 * w * (1 + 3 * depth)));
        c = Mix(c, {255, 206, 140}, 0.45 * sunPath * std::max(0.0, ripple) * (1 - depth));
      }
      // The grid: a thin line every 250 pixels, a stronger one every 1000.
      const bool major = x % 1000 < 6 || y % 1000 < 6;
      const bool minor = x % 250 < 3 || y % 250 < 3;
      if (major)
        c = Mix(c, {255, 255, 255}, 0.32);
      else if (minor)
        c = Mix(c, {255, 255, 255}, 0.14);
      Put(bitmap, x, y, Argb(c));
    }
  }
  return bitmap;
}

TBitmap DrawEmblem(int width, int height) {
  TBitmap bitmap(width, height);
  const double cx = width / 2.0, cy = height / 2.0;
  const double halfW = width / 2.0 - 40, halfH = height / 2.0 - 40;
  const double unit = std::min(halfW, halfH);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      const double card = RoundedRectDistance(px, py, halfW, halfH, 0.28 * unit);
      const double alpha = Coverage(card);
      if (alpha <= 0) {
        Put(bitmap, x, y, 0);
        continue;
      }
      const double diagonal = Clamp01((px / halfW + py / halfH) / 4 + 0.5);
      TRgb c = Mix({0, 150, 170}, {124, 58, 204}, diagonal);
      const double r = std::hypot(px, py);
      c = Mix(c, {255, 255, 255}, 0.08 * (1 + std::cos(r / unit * 14 * kPi)));
      // A white band inside the card's edge, then the ring and the star.
      c = Mix(c, {255, 255, 255}, 0.8 * Coverage(std::fabs(card + 34) - 10));
      c = Mix(c, {255, 255, 255}, 0.9 * Coverage(std::fabs(r - 0.8 * unit) - 14));
      const double star = StarDistance(px, py, 0.72 * unit, 0.3 * unit);
      const TRgb gold = Mix({255, 226, 96}, {236, 128, 32}, Clamp01(r / (0.72 * unit)));
      c = Mix(c, {60, 20, 40}, Coverage(star - 8));
      c = Mix(c, gold, Coverage(star));
      // The card is slightly see-through: the slide behind shows a little.
      Put(bitmap, x, y, Argb(c, alpha * 0.94));
    }
  }
  return bitmap;
}

TBitmap DrawWheel(int side) {
  TBitmap bitmap(side, side);
  const double c0 = side / 2.0, radius = side / 2.0 - 24;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double px = x + 0.5 - c0, py = y + 0.5 - c0;
      const double r = std::hypot(px, py);
      const double alpha = Coverage(r - radius);
      if (alpha <= 0) {
        Put(bitmap, x, y, 0);
        continue;
      }
      const double angle = std::atan2(px, -py) * 180 / kPi;  // 0 at the top, clockwise
      TRgb c = Hsv(angle, Clamp01(0.15 + r / radius), 1);
      // Twelve spokes, the one at the top white so that a turn can be counted.
      const double spoke = std::fmod(angle + 375, 30) - 15;
      const double spokeDistance = std::fabs(spoke) * kPi / 180 * r - 5;
      const bool top = angle > -15 && angle < 15;
      c = Mix(c, top ? TRgb{255, 255, 255} : TRgb{30, 30, 40}, 0.85 * Coverage(spokeDistance));
      c = Mix(c, {250, 250, 250}, Coverage(std::fabs(r - radius + 16) - 12));
      c = Mix(c, {40, 40, 52}, Coverage(r - 0.12 * radius));
      c = Mix(c, {250, 250, 250}, Coverage(r - 0.05 * radius));
      Put(bitmap, x, y, Argb(c, alpha));
    }
  }
  return bitmap;
}

}  // namespace dax::demoshow

namespace dax::demoshow {
namespace {

// Whether (x, y), in a button's own square scaled to -1 ... 1, lies on the icon.
bool OnIcon(TNavIcon icon, double x, double y) {
  // A triangle pointing right with its tip at (tip, 0), `h` high and `w` wide.
  auto right = [](double x, double y, double tip, double w, double h) {
    return x <= tip && x >= tip - w && std::fabs(y) <= h * (tip - x) / w;
  };
  auto left = [&](double x, double y, double tip, double w, double h) {
    return right(-x, y, -tip, w, h);
  };
  switch (icon) {
    case TNavIcon::Home:
      // A roof over a body with a door.
      return (y <= -0.05 && y >= -0.75 && std::fabs(x) <= 0.8 * (y + 0.75) / 0.7) ||
             (y > -0.05 && y <= 0.65 && std::fabs(x) <= 0.5 && !(std::fabs(x) <= 0.15 && y >= 0.2));
    case TNavIcon::Backward:
      return left(x, y, -0.7, 0.7, 0.6) || left(x, y, 0.0, 0.7, 0.6);
    case TNavIcon::Forward:
      return right(x, y, 0.7, 0.7, 0.6) || right(x, y, 0.0, 0.7, 0.6);
    case TNavIcon::Pause:
      return std::fabs(y) <= 0.6 && std::fabs(x) >= 0.15 && std::fabs(x) <= 0.45;
    case TNavIcon::Play:
      return right(x, y, 0.6, 1.0, 0.65);
    case TNavIcon::Help: {
      // An "i" in a ring.
      const double r = std::hypot(x, y);
      return (r <= 0.8 && r >= 0.62) || (std::fabs(x) <= 0.1 && y >= -0.1 && y <= 0.45) ||
             std::hypot(x, y + 0.35) <= 0.12;
    }
  }
  return false;
}

}  // namespace

TBitmap DrawNavFrame(int height) {
  // Caps as wide as the bar is high; a middle column that tiles.
  const int cap = height / 2;
  TBitmap b(2 * cap + 1, height);
  const double radius = cap * 0.8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // The caps are the two halves of a rounded rectangle; the middle column is its inside.
      const double px = x < cap ? x + 0.5 : x > cap ? x - 1 + 0.5 : cap;
      const double d =
          RoundedRectDistance(px - cap, y + 0.5 - height / 2.0, cap, height / 2.0, radius);
      const double shade = SmoothStep(0, height, y);
      const TRgb c = Mix({40, 48, 96}, {10, 12, 30}, shade);
      Put(b, x, y, Argb(c, 0.82 * Coverage(d)));
    }
  return b;
}

TBitmap DrawNavButtons(int side, bool paused) {
  const TRgb states[3] = {{235, 238, 250}, {255, 210, 63}, {255, 138, 61}};
  TBitmap b(side * kNavIconCount, side * 3);
  constexpr int kSub = 4;
  for (int state = 0; state < 3; ++state)
    for (int icon = 0; icon < kNavIconCount; ++icon)
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          int hits = 0;
          for (int sy = 0; sy < kSub; ++sy)
            for (int sx = 0; sx < kSub; ++sx) {
              const double u = ((x + (sx + 0.5) / kSub) / side) * 2 - 1;
              const double v = ((y + (sy + 0.5) / kSub) / side) * 2 - 1;
              const auto shown = paused && icon == static_cast<int>(TNavIcon::Pause)
                                     ? TNavIcon::Play
                                     : static_cast<TNavIcon>(icon);
              hits += OnIcon(shown, u / 0.8, v / 0.8);
            }
          Put(b, icon * side + x, state * side + y,
              Argb(states[state], static_cast<double>(hits) / (kSub * kSub)));
        }
  return b;
}

}  // namespace dax::demoshow
