#include "renderer/builtin_font.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace marrowick::renderer {

namespace {

struct Canvas {
  std::int32_t width;
  std::int32_t height;
  std::vector<std::uint8_t> buffer;

  Canvas(std::int32_t w, std::int32_t h)
      : width(w), height(h), buffer(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0) {}

  void put(std::int32_t x, std::int32_t y, std::uint8_t v) {
    auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    buffer[i] = buffer[i + 1] = buffer[i + 2] = v;
  }
  std::uint8_t get(std::int32_t x, std::int32_t y) const {
    return buffer[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
  }
  static std::int32_t idx(float v) { return v <= 0 ? 0 : static_cast<std::int32_t>(v); }

  void draw_rect(float x, float y, float w, float h, std::uint8_t v = 255) {
    std::int32_t y0 = idx(y), y1 = std::min(idx(y + h), height);
    std::int32_t x0 = idx(x), x1 = std::min(idx(x + w), width);
    for (std::int32_t row = y0; row < y1; ++row)
      for (std::int32_t col = x0; col < x1; ++col) put(col, row, v);
  }
  struct Span {
    std::int32_t start, end;
  };
  Span h_span(float y, float stroke) const {
    return {idx(y - stroke / 2), std::min(idx(y + stroke / 2), height)};
  }
  Span v_span(float x, float stroke) const { return {idx(x - stroke / 2), std::min(idx(x + stroke / 2), width)}; }
  void draw_h_line(float x, float y, float size, float stroke) {
    if (stroke <= 0) return;
    auto s = h_span(y, stroke);
    if (s.start >= s.end) return;
    draw_rect(x, static_cast<float>(s.start), size, static_cast<float>(s.end - s.start));
  }
  void draw_v_line(float x, float y, float size, float stroke) {
    if (stroke <= 0) return;
    auto s = v_span(x, stroke);
    if (s.start >= s.end) return;
    draw_rect(static_cast<float>(s.start), y, static_cast<float>(s.end - s.start), size);
  }
  void fill(std::uint8_t v) { std::fill(buffer.begin(), buffer.end(), v); }
};

// Arm weights left, right, up, down for the light and heavy line characters.
int arms_of(char32_t c) {
  static const struct {
    char32_t c;
    int arms;
  } table[] = {
      {0x2500, 1100}, {0x2501, 2200}, {0x2502, 11},   {0x2503, 22},   {0x250C, 101},  {0x250D, 201},
      {0x250E, 102},  {0x250F, 202},  {0x2510, 1001}, {0x2511, 2001}, {0x2512, 1002}, {0x2513, 2002},
      {0x2514, 110},  {0x2515, 210},  {0x2516, 120},  {0x2517, 220},  {0x2518, 1010}, {0x2519, 2010},
      {0x251A, 1020}, {0x251B, 2020}, {0x251C, 111},  {0x251D, 211},  {0x251E, 121},  {0x251F, 112},
      {0x2520, 122},  {0x2521, 221},  {0x2522, 212},  {0x2523, 222},  {0x2524, 1011}, {0x2525, 2011},
      {0x2526, 1021}, {0x2527, 1012}, {0x2528, 1022}, {0x2529, 2021}, {0x252A, 2012}, {0x252B, 2022},
      {0x252C, 1101}, {0x252D, 2101}, {0x252E, 1201}, {0x252F, 2201}, {0x2530, 1102}, {0x2531, 2102},
      {0x2532, 1202}, {0x2533, 2202}, {0x2534, 1110}, {0x2535, 2110}, {0x2536, 1210}, {0x2537, 2210},
      {0x2538, 1120}, {0x2539, 2120}, {0x253A, 1220}, {0x253B, 2220}, {0x253C, 1111}, {0x253D, 2111},
      {0x253E, 1211}, {0x253F, 2211}, {0x2540, 1121}, {0x2541, 1112}, {0x2542, 1122}, {0x2543, 2121},
      {0x2544, 1221}, {0x2545, 2112}, {0x2546, 1212}, {0x2547, 2221}, {0x2548, 2212}, {0x2549, 2122},
      {0x254A, 1222}, {0x254B, 2222}, {0x2574, 1000}, {0x2575, 10},   {0x2576, 100},  {0x2577, 1},
      {0x2578, 2000}, {0x2579, 20},   {0x257A, 200},  {0x257B, 2},    {0x257C, 1200}, {0x257D, 12},
      {0x257E, 2100}, {0x257F, 21},
  };
  for (const auto& e : table) {
    if (e.c == c) return e.arms;
  }
  return -1;
}

float round_away(float v) { return std::round(v); }

void draw_lines(Canvas& cv, int arms, float s) {
  const float W = static_cast<float>(cv.width), H = static_cast<float>(cv.height);
  const float xc = W / 2, yc = H / 2;
  const float left = static_cast<float>(arms / 1000) * s, right = static_cast<float>(arms / 100 % 10) * s;
  const float up = static_cast<float>(arms / 10 % 10) * s, down = static_cast<float>(arms % 10) * s;
  auto vspan = [&](float stroke) {
    auto sp = cv.v_span(xc, stroke);
    if (stroke <= 0) sp = {static_cast<std::int32_t>(xc), static_cast<std::int32_t>(xc)};
    return sp;
  };
  auto hspan = [&](float stroke) {
    auto sp = cv.h_span(yc, stroke);
    if (stroke <= 0) sp = {static_cast<std::int32_t>(yc), static_cast<std::int32_t>(yc)};
    return sp;
  };
  auto u = vspan(up), d = vspan(down), l = hspan(left), r = hspan(right);
  cv.draw_h_line(0, yc, static_cast<float>(std::max(u.end, d.end)), left);
  float rx = static_cast<float>(std::min(u.start, d.start));
  cv.draw_h_line(rx, yc, W - rx, right);
  cv.draw_v_line(xc, 0, static_cast<float>(std::max(l.end, r.end)), up);
  float dy = static_cast<float>(std::min(l.start, r.start));
  cv.draw_v_line(xc, dy, H - dy, down);
}

bool draw_dashed(Canvas& cv, char32_t c, float s) {
  struct D {
    char32_t c;
    bool horizontal;
    int gaps;
    int weight;
  } table[] = {{0x2504, true, 2, 1}, {0x2505, true, 2, 2}, {0x2506, false, 2, 1}, {0x2507, false, 2, 2},
               {0x2508, true, 3, 1}, {0x2509, true, 3, 2}, {0x250A, false, 3, 1}, {0x250B, false, 3, 2},
               {0x254C, true, 1, 1}, {0x254D, true, 1, 2}, {0x254E, false, 1, 1}, {0x254F, false, 1, 2}};
  for (const auto& d : table) {
    if (d.c != c) continue;
    const std::int32_t len = d.horizontal ? cv.width : cv.height;
    const std::int32_t gap = std::max(len / 8, 1);
    const std::int32_t dash = std::max(std::max(len - d.gaps * gap, 0) / (d.gaps + 1), 1);
    const float stroke = s * static_cast<float>(d.weight);
    for (int k = 0; k <= d.gaps; ++k) {
      float start = static_cast<float>(std::min(k * (dash + gap), len));
      if (d.horizontal) cv.draw_h_line(start, static_cast<float>(cv.height) / 2, static_cast<float>(dash), stroke);
      else cv.draw_v_line(static_cast<float>(cv.width) / 2, start, static_cast<float>(dash), stroke);
    }
    return true;
  }
  return false;
}

bool draw_double(Canvas& cv, char32_t c, float s) {
  if (c < 0x2550 || c > 0x256C) return false;
  const float W = static_cast<float>(cv.width), H = static_cast<float>(cv.height);
  const float xc = W / 2, yc = H / 2;
  const bool single_v = c == 0x2552 || c == 0x2555 || c == 0x2558 || c == 0x255B || c == 0x255E || c == 0x2561 ||
                        c == 0x2564 || c == 0x2567 || c == 0x256A;
  const bool single_h = c == 0x2553 || c == 0x2556 || c == 0x2559 || c == 0x255C || c == 0x255F || c == 0x2562 ||
                        c == 0x2565 || c == 0x2568 || c == 0x256B;
  auto vs = cv.v_span(xc, s);
  auto hs = cv.h_span(yc, s);
  const float lx = single_v ? xc : std::max(static_cast<float>(vs.start) - 1, 0.0f);
  const float rx = single_v ? xc : std::min(static_cast<float>(vs.end) + 1, W);
  const float ty = single_h ? yc : std::max(static_cast<float>(hs.start) - 1, 0.0f);
  const float by = single_h ? yc : std::min(static_cast<float>(hs.end) + 1, H);
  auto L = cv.v_span(lx, s), R = cv.v_span(rx, s), T = cv.h_span(ty, s), B = cv.h_span(by, s);
  const float NA = -1;
  const float Ls = static_cast<float>(L.start), Le = static_cast<float>(L.end);
  const float Rs = static_cast<float>(R.start), Re = static_cast<float>(R.end);
  const float Ts = static_cast<float>(T.start), Te = static_cast<float>(T.end);
  const float Bs = static_cast<float>(B.start), Be = static_cast<float>(B.end);
  // upper-left to, lower-left to, upper-right from, lower-right from,
  // left-up to, right-up to, left-down from, right-down from.
  std::array<float, 8> seg{NA, NA, NA, NA, NA, NA, NA, NA};
  switch (c) {
    case 0x2550: seg = {xc, xc, xc, xc, NA, NA, NA, NA}; break;
    case 0x2551: seg = {NA, NA, NA, NA, yc, yc, yc, yc}; break;
    case 0x2552: case 0x2553: case 0x2554: seg = {NA, NA, Ls, Rs, NA, NA, Ts, Bs}; break;
    case 0x2555: case 0x2556: case 0x2557: seg = {Re, Le, NA, NA, NA, NA, Bs, Ts}; break;
    case 0x2558: case 0x2559: case 0x255A: seg = {NA, NA, Rs, Ls, Be, Te, NA, NA}; break;
    case 0x255B: case 0x255C: case 0x255D: seg = {Le, Re, NA, NA, Te, Be, NA, NA}; break;
    case 0x255E: case 0x255F: case 0x2560: seg = {NA, NA, Rs, Rs, H, Te, 0, Bs}; break;
    case 0x2561: case 0x2562: case 0x2563: seg = {Le, Le, NA, NA, Te, H, Bs, 0}; break;
    case 0x2564: case 0x2565: case 0x2566: seg = {xc, Le, xc, Rs, NA, NA, Bs, Bs}; break;
    case 0x2567: case 0x2568: case 0x2569: seg = {Le, xc, Rs, xc, Te, Te, NA, NA}; break;
    case 0x256A: seg = {Le, Le, Rs, Rs, yc, yc, yc, yc}; break;
    case 0x256B: seg = {xc, xc, xc, xc, Te, Te, Bs, Bs}; break;
    case 0x256C: seg = {Le, Le, Rs, Rs, Te, Te, Bs, Bs}; break;
    default: break;
  }
  (void)Ls;
  (void)Ts;
  if (seg[0] >= 0) cv.draw_h_line(0, ty, seg[0], s);
  if (seg[1] >= 0) cv.draw_h_line(0, by, seg[1], s);
  if (seg[2] >= 0) cv.draw_h_line(seg[2], ty, W - seg[2], s);
  if (seg[3] >= 0) cv.draw_h_line(seg[3], by, W - seg[3], s);
  if (seg[4] >= 0) cv.draw_v_line(lx, 0, seg[4], s);
  if (seg[5] >= 0) cv.draw_v_line(rx, 0, seg[5], s);
  if (seg[6] >= 0) cv.draw_v_line(lx, seg[6], H - seg[6], s);
  if (seg[7] >= 0) cv.draw_v_line(rx, seg[7], H - seg[7], s);
  return true;
}

bool draw_blocks(Canvas& cv, char32_t c) {
  const float W = static_cast<float>(cv.width), H = static_cast<float>(cv.height);
  auto part = [&](float wf, float hf, float tf, int xmode) {
    float w = std::max(round_away(W * wf), 1.0f);
    float h = std::max(round_away(H * hf), 1.0f);
    float y = round_away(H - H * tf);
    float x = xmode == 0 ? 0 : (xmode == 1 ? W / 2 : W - w);
    cv.draw_rect(x, y, w, h);
  };
  if (c == 0x2580) part(1, 0.5f, 1, 0);
  else if (c >= 0x2581 && c <= 0x2587) part(1, static_cast<float>(c - 0x2580) / 8, static_cast<float>(c - 0x2580) / 8, 0);
  else if (c >= 0x2589 && c <= 0x258F) part(static_cast<float>(0x2590 - c) / 8, 1, 1, 0);
  else if (c == 0x2590) part(0.5f, 1, 1, 1);
  else if (c == 0x2594) part(1, 1.0f / 8, 1, 0);
  else if (c == 0x2595) part(1.0f / 8, 1, 1, 2);
  else if (c >= 0x1FB82 && c <= 0x1FB8B) {
    static const float f[] = {2, 3, 5, 6, 7};
    const float frac = f[(c - 0x1FB82) % 5] / 8;
    if (c <= 0x1FB86) part(1, frac, 1, 0);
    else part(frac, 1, 1, 2);
  } else if (c == 0x2588) cv.fill(255);
  else if (c == 0x2591) cv.fill(64);
  else if (c == 0x2592) cv.fill(128);
  else if (c == 0x2593) cv.fill(192);
  else if (c >= 0x2596 && c <= 0x259F) {
    // Bits: upper left 1, upper right 2, lower left 4, lower right 8.
    static const int quads[] = {4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};
    const float qx = std::max(round_away(W / 2), 1.0f), qy = std::max(round_away(H / 2), 1.0f);
    int q = quads[c - 0x2596];
    if (q & 1) cv.draw_rect(0, 0, qx, qy);
    if (q & 2) cv.draw_rect(qx, 0, qx, qy);
    if (q & 4) cv.draw_rect(0, qy, qx, qy);
    if (q & 8) cv.draw_rect(qx, qy, qx, qy);
  } else if (c >= 0x1FB00 && c <= 0x1FB3B) {
    int p = static_cast<int>(c - 0x1FB00) + 1;
    if (p >= 21) ++p;
    if (p >= 42) ++p;
    const float qx = std::max(round_away(W / 2), 1.0f), t = std::max(round_away(H / 3), 1.0f);
    const float b = H - 2 * t;
    const float xs[] = {0, qx, 0, qx, 0, qx};
    const float ys[] = {0, 0, t, t, 2 * t, 2 * t};
    for (int m = 0; m < 6; ++m) {
      if (!(p & (1 << m))) continue;
      float h = m >= 4 ? b : t;
      if (h > 0) cv.draw_rect(xs[m], ys[m], qx, h);
    }
  } else {
    return false;
  }
  return true;
}


// Raises a pixel to an intensity (0..1), never lowering it.
void plot(Canvas& cv, std::int32_t x, std::int32_t y, float a) {
  if (x < 0 || y < 0 || x >= cv.width || y >= cv.height) return;
  const float v = std::clamp(a * 255.0f, 0.0f, 255.0f);
  const auto byte = static_cast<std::uint8_t>(v);
  if (byte > cv.get(x, y)) cv.put(x, y, byte);
}

float fraction(float v) { return v - std::floor(v); }

// An antialiased line (Xiaolin Wu).
void wu_line(Canvas& cv, float x0, float y0, float x1, float y1) {
  const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
  if (steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const float dx = x1 - x0;
  const float g = std::fabs(dx) <= 1.1920929e-7f ? 1.0f : (y1 - y0) / dx;
  auto put = [&](std::int32_t x, std::int32_t y, float a) {
    if (steep) plot(cv, y, x, a);
    else plot(cv, x, y, a);
  };
  const float xe = std::round(x0);
  float ye = y0 + g * (xe - x0);
  float gap = 1 - fraction(x0 + 0.5f);
  auto yp = static_cast<std::int32_t>(ye);
  float f = ye - static_cast<float>(yp);
  put(static_cast<std::int32_t>(xe), yp, (1 - f) * gap);
  put(static_cast<std::int32_t>(xe), yp + 1, f * gap);
  float y = ye + g;
  const float xe2 = std::round(x1);
  ye = y1 + g * (xe2 - x1);
  gap = fraction(x1 + 0.5f);
  yp = static_cast<std::int32_t>(ye);
  f = ye - static_cast<float>(yp);
  put(static_cast<std::int32_t>(xe2), yp, (1 - f) * gap);
  put(static_cast<std::int32_t>(xe2), yp + 1, f * gap);
  for (auto x = static_cast<std::int32_t>(xe) + 1; x <= static_cast<std::int32_t>(xe2) - 1; ++x) {
    yp = static_cast<std::int32_t>(y);
    f = y - static_cast<float>(yp);
    put(x, yp, 1 - f);
    put(x, yp + 1, f);
    y += g;
  }
}

// Diagonals on a canvas reaching s rows beyond the cell at top and bottom.
void draw_diagonals(Canvas& cv, char32_t c, std::int32_t W, std::int32_t H, float s) {
  const float k = (static_cast<float>(H) + s) / static_cast<float>(W);
  const float top = static_cast<float>(H) + 2 * s;
  for (int i = 0; i < static_cast<int>(2 * s); ++i) {
    const float t = static_cast<float>(i) / 2;
    if (c == 0x2571 || c == 0x2573) wu_line(cv, 0, top - t, static_cast<float>(W) + 1, top - t - k * (static_cast<float>(W) + 1));
    if (c == 0x2572 || c == 0x2573) wu_line(cv, 0, s + t, static_cast<float>(W) + 1, s + t + k * (static_cast<float>(W) + 1));
  }
}

// Mirrors the canvas left to right (or top to bottom). With `shift` the
// image lands one pixel short of a plain mirror, and the edge it left is
// filled from the opposite edge first.
void mirror(Canvas& cv, bool left_right, bool shift) {
  const std::int32_t across = left_right ? cv.width : cv.height;
  const std::int32_t along = left_right ? cv.height : cv.width;
  auto get = [&](std::int32_t k, std::int32_t i) { return left_right ? cv.get(k, i) : cv.get(i, k); };
  auto put = [&](std::int32_t k, std::int32_t i, std::uint8_t v) {
    if (left_right) cv.put(k, i, v);
    else cv.put(i, k, v);
  };
  const std::int32_t e = shift ? 1 : 0;
  for (std::int32_t i = 0; i < along; ++i) {
    if (shift) put(across - 1, i, get(0, i));
    for (std::int32_t k = 0; k < across / 2; ++k) {
      const std::int32_t other = across - 1 - k - e;
      if (other < 0 || other == k) continue;
      const auto a = get(k, i), b = get(other, i);
      put(k, i, b);
      put(other, i, a);
    }
  }
}

// Rounded corners: the arc of the bottom-right corner, mirrored for the others.
bool draw_rounded(Canvas& cv, char32_t c, std::int32_t raw_height, float s) {
  if (c < 0x256D || c > 0x2570) return false;
  const std::int32_t W = cv.width, H = cv.height;
  const std::int32_t mn = std::min(W, H), mx = std::max(W, H);
  const bool tall = raw_height > W;
  const auto si = static_cast<std::int32_t>(s);
  const float o = (mn % 2) != (si % 2) ? 0.5f : 0.0f;
  const float R = (s + static_cast<float>(mn)) / 2, I = R - s;
  std::int32_t centre = (mx - mn) / 2;
  if ((W % 2) != (H % 2) && (mx % 2) == (si % 2)) centre += 1;
  const std::int32_t cx = tall ? 0 : centre, cy = tall ? centre : 0;
  const auto reach = static_cast<std::int32_t>(std::ceil((s + static_cast<float>(mn)) / 2));
  for (std::int32_t i = 0; i < reach; ++i) {
    for (std::int32_t j = 0; j < reach; ++j) {
      const float d = o + std::hypot(static_cast<float>(j), static_cast<float>(i));
      float cover = 0;
      if (d < I - 1) cover = 0;
      else if (d < I) cover = d + 1 - I;
      else if (d < R - 1) cover = 1;
      else if (d < R) cover = R - d;
      plot(cv, cx + j, cy + i, cover);
    }
  }
  if (tall) {
    cv.draw_rect(static_cast<float>(W) / 2 - s / 2, 0, s, static_cast<float>(centre));
  } else {
    cv.draw_rect(0, static_cast<float>(H) / 2 - s / 2, static_cast<float>(centre), s);
  }
  const bool lr_shift = (si % 2) != (W % 2), tb_shift = (si % 2) != (H % 2);
  if (c == 0x2570 || c == 0x256D) mirror(cv, true, lr_shift);
  if (c == 0x256E || c == 0x256D) mirror(cv, false, tb_shift);
  return true;
}

// Status-line separators; nothing when the shape does not fit the cell.
std::optional<Canvas> draw_separator(char32_t c, std::int32_t W, std::int32_t H, float s) {
  const std::int32_t m = (H + 1) / 2;
  std::int32_t n = m - 1;
  if (n - W > 1) return std::nullopt;
  if (H + 1 < 4) n = 0;
  Canvas cv(std::max(W, 1), std::max(H, 1));
  auto column = [&](std::int32_t x, std::int32_t from, std::int32_t to) {
    for (std::int32_t y = from; y <= to; ++y) {
      if (x >= 0 && x < cv.width && y >= 0 && y < cv.height) cv.put(x, y, 255);
    }
  };
  const bool solid = c == 0xE0B0 || c == 0xE0B2;
  const auto u = m - static_cast<std::int32_t>(s);
  for (std::int32_t x = 0; x < n; ++x) {
    if (solid) {
      for (std::int32_t col = 0; col <= std::min(x, W - 1); ++col) {
        column(col, x + 1, x + 1);
        column(col, H - 2 - x, H - 2 - x);
      }
      continue;
    }
    if (x + 1 == W) {
      column(x, x + 1, H - 2 - x);
      break;
    }
    if (x < u) {
      column(x, x + 1, x + static_cast<std::int32_t>(s));
      column(x, H - 1 - static_cast<std::int32_t>(s) - x, H - 2 - x);
    } else {
      column(x, x + 1, H - 2 - x);
    }
  }
  if (c == 0xE0B2 || c == 0xE0B3) mirror(cv, true, false);
  return cv;
}

}  // namespace

std::optional<RasterizedGlyph> builtin_glyph(char32_t c, const Metrics& metrics, Offset<std::int8_t> font_offset,
                                             Offset<std::int8_t> glyph_offset) {
  const bool separator = c >= 0xE0B0 && c <= 0xE0B3;
  const bool covered = (c >= 0x2500 && c <= 0x259F) || (c >= 0x1FB00 && c <= 0x1FB3B) ||
                       (c >= 0x1FB82 && c <= 0x1FB8B) || separator;
  if (!covered) return std::nullopt;
  const std::int32_t raw_w = static_cast<std::int32_t>(metrics.average_advance) + font_offset.x;
  const std::int32_t raw_h = static_cast<std::int32_t>(metrics.line_height) + font_offset.y;
  const std::int32_t W = std::max<std::int32_t>(raw_w, 1);
  const std::int32_t H = std::max<std::int32_t>(raw_h, 1);
  const float s = std::max(round_away(static_cast<float>(W) / 8), 1.0f);
  // Diagonals reach s rows above and below the cell.
  const bool diagonal = c >= 0x2571 && c <= 0x2573;
  const std::int32_t extra = diagonal ? static_cast<std::int32_t>(s) : 0;
  Canvas cv(W, H + 2 * extra);
  if (separator) {
    auto drawn = draw_separator(c, raw_w, raw_h, s);
    if (!drawn) return std::nullopt;
    cv = std::move(*drawn);
  } else if (diagonal) {
    draw_diagonals(cv, c, W, H, s);
  } else if (int arms = arms_of(c); arms >= 0) {
    draw_lines(cv, arms, s);
  } else if (!(draw_dashed(cv, c, s) || draw_double(cv, c, s) || draw_rounded(cv, c, raw_h, s) || draw_blocks(cv, c))) {
    return std::nullopt;
  }
  RasterizedGlyph g;
  g.character = c;
  g.width = cv.width;
  g.height = cv.height;
  g.top = H + extra + static_cast<std::int32_t>(metrics.descent) - glyph_offset.y;
  g.left = -glyph_offset.x;
  g.format = BitmapFormat::Rgb;
  g.buffer = std::move(cv.buffer);
  return g;
}

}  // namespace marrowick::renderer
