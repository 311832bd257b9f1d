// The loading pictures of the free data set: painted mountain scenes with a ski jump, the game's title and a
// light panel for the loading text and bar.
#include "tools/gen_screens.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "tools/dataset.hpp"

namespace larkdata {

namespace {

// Paints three 800 x 600 loading pictures in memory and hands them to the data set as raw bytes.
// MakeLoadPicture picks a palette, then PaintScene, Title and PaintPanel draw in turn on one
// Canvas of float colours, which ToRaw converts to bytes at the end. Every layer blends over what
// is already there, so the order of the calls is the order of depth. Irregular shapes take their
// variation from Hash with fixed seeds, so repeated runs place mountains, stars and firs alike.
constexpr int kW = 800, kH = 600;

// Channels run from 0 to 1 and stay floats until ToRaw, so that many faint layers can add up
// without rounding steps.
struct Rgb {
  float r, g, b;
};

// Linear per channel and without a clamp: a t outside 0..1 overshoots the two colours, so callers
// keep t in range or go through Blend.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Hex(uint32_t v) { return {float(v >> 16 & 255) / 255.0f, float(v >> 8 & 255) / 255.0f, float(v & 255) / 255.0f}; }
float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
// Eases from 0 at a to 1 at b with a flat slope at both ends. The edges must differ, as their
// difference is the divisor.
float Smooth(float a, float b, float x) {
  float t = Clamp01((x - a) / (b - a));
  return t * t * (3.0f - 2.0f * t);
}

// A deterministic value in [0, 1) for integer coordinates.
float Hash(int x, int y, int seed) {
  // Unsigned arithmetic makes the overflow wrap in a defined way. The last step keeps 24 bits,
  // which a float holds exactly, so the result never rounds up to 1.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

// Smooth 1D noise.
float Noise1(float x, int seed) {
  // floor rather than a plain cast keeps the cell right for negative x: -0.5 lies in cell -1 with
  // f = 0.5, where a cast would give cell 0.
  int i = int(std::floor(x));
  float f = x - float(i);
  float a = Hash(i, 0, seed), b = Hash(i + 1, 0, seed);
  return a + (b - a) * f * f * (3.0f - 2.0f * f);
}

// Returns the y of a mountain crest at column x. As y grows downwards, the height is subtracted,
// and the result lies between base - amplitude and base: 190 to 360 for the far range, 290 to 420
// for the near one.
float Ridge(float x, int seed, float base, float amplitude) {
  float h = 0.0f, amp = 1.0f, freq = 1.0f / 160.0f, total = 0.0f;
  for (int o = 0; o < 5; o++) {
    float n = Noise1(x * freq, seed + o * 17);
    // Folding the noise about its middle makes sharp crests: n = 0.5 gives 1, while n = 0 and n =
    // 1 both give 0. Each octave has its own seed, so the layers do not repeat one another.
    h += (1.0f - std::fabs(n * 2.0f - 1.0f)) * amp;
    total += amp;
    amp *= 0.5f;
    freq *= 2.1f;
  }
  // Dividing by the summed weights (1.9375 for five octaves) keeps the height within 0..1 whatever
  // the number of octaves.
  return base - h / total * amplitude;
}

struct Canvas {
  // Starts out black. The pixels lie row by row from the top, the order ToRaw writes them in.
  std::vector<Rgb> px = std::vector<Rgb>(size_t(kW) * kH);
  Rgb& at(int x, int y) { return px[size_t(y) * kW + size_t(x)]; }
  // The clipped way to draw: pixels off the canvas and zero or negative alphas are ignored, so
  // shapes may overlap the border freely. at() has no such check.
  void Blend(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= kW || y >= kH || a <= 0.0f) return;
    Rgb& p = at(x, y);
    p = Mix(p, c, Clamp01(a));
  }
};

// The palettes are filled by position in MakeLoadPicture, so a change in the order of these
// members has to be made there too.
struct Palette {
  Rgb skyTop, skyHorizon, glow, farRange, farSnow, nearRange, nearSnow, snow, snowShade, ramp;
  bool stars;
};

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  // The foot of the perpendicular, clamped to the segment, which gives strokes round ends. The two
  // end points must differ, or the division is by zero.
  float t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  float ex = ax + dx * t - px, ey = ay + dy * t - py;
  return std::sqrt(ex * ex + ey * ey);
}

void PaintScene(Canvas& c, const Palette& p, float glowX, float glowY) {
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      float t = Smooth(0.0f, 360.0f, float(y));
      Rgb sky = Mix(p.skyTop, p.skyHorizon, t);
      float dx = float(x) - glowX, dy = float(y) - glowY;
      // A bell-shaped glow; the factor 2.5 on the vertical part makes it wider than it is high.
      float g = std::exp(-(dx * dx + dy * dy * 2.5f) / (2.0f * 140.0f * 140.0f));
      sky = Mix(sky, p.glow, g * 0.8f);
      if (p.stars && y < 300) {
        float s = Hash(x, y, 7);
        // About one pixel in 400 passes the threshold. The factor 400 stretches the small rest to
        // 0..1, so stars differ in brightness, and 1 - t fades them towards the horizon.
        if (s > 0.9975f) sky = Mix(sky, Hex(0xFFFFFF), (s - 0.9975f) * 400.0f * (1.0f - t));
      }
      c.at(x, y) = sky;
    }
  // Two mountain ranges: the far one pale and hazy, the near one darker, both with snow above a line.
  for (int x = 0; x < kW; x++) {
    float far = Ridge(float(x), 11, 360.0f, 170.0f);
    float near = Ridge(float(x) + 900.0f, 23, 420.0f, 130.0f);
    for (int y = 0; y < kH; y++) {
      float fy = float(y);
      // The half pixel turns the distance below the crest into edge coverage: a pixel exactly on
      // the crest gets 0.5, one half a pixel lower gets 1. The other outlines here use the same
      // idea.
      float aFar = Clamp01(fy - far + 0.5f);
      if (aFar > 0.0f) {
        // The snow ends 26 to 44 pixels below the crest, so it follows the outline of the range
        // instead of lying at one height.
        float snowLine = far + 26.0f + 18.0f * Noise1(float(x) / 23.0f, 31);
        Rgb col = Mix(p.farSnow, p.farRange, Smooth(snowLine - 6.0f, snowLine + 6.0f, fy));
        col = Mix(col, p.skyHorizon, 0.25f);
        c.Blend(x, y, col, aFar);
      }
      float aNear = Clamp01(fy - near + 0.5f);
      if (aNear > 0.0f) {
        float snowLine = near + 18.0f + 14.0f * Noise1(float(x) / 17.0f, 41);
        // Slopes facing the light (rising to the right) are lit, the others in shade.
        // Lower down the range lies in the valley's shade.
        float lit = 1.0f - Smooth(near, 480.0f, fy) * 0.8f;
        Rgb col = Mix(p.nearSnow, p.nearRange, Smooth(snowLine - 5.0f, snowLine + 5.0f, fy));
        // The darkening depends on height alone: none at the crest, and from y = 480 down 0.8 *
        // 0.35 = 28 percent towards black.
        col = Mix(col, Mix(col, Hex(0x000000), 0.35f), 1.0f - lit);
        c.Blend(x, y, col, aNear);
      }
    }
  }
  // The valley's snow with soft drifts.
  for (int x = 0; x < kW; x++) {
    // The snow's edge stays between y = 456 and 492, above the canvas bottom, which the shading
    // below relies on for its range.
    float ground = 470.0f + 14.0f * std::sin(float(x) / 90.0f) + 8.0f * Noise1(float(x) / 40.0f, 53);
    for (int y = 0; y < kH; y++) {
      float a = Clamp01(float(y) - ground + 0.5f);
      if (a <= 0.0f) continue;
      float shade = Smooth(ground, float(kH), float(y)) * 0.5f + 0.15f * Hash(x, y, 5) * 0.2f;
      c.Blend(x, y, Mix(p.snow, p.snowShade, shade), a);
    }
  }
  // Forest along the valley: rows of small firs.
  for (int i = 0; i < 90; i++) {
    // The second argument of Hash separates the position (1) from the height (2) of the same tree.
    float tx = Hash(i, 1, 61) * float(kW);
    // Repeats the sine of the valley's edge, so the firs stand on the drifts; a change to one
    // curve belongs in both.
    float base = 470.0f + 14.0f * std::sin(tx / 90.0f) + 6.0f;
    float h = 22.0f + 20.0f * Hash(i, 2, 61);
    Rgb fir = Mix(p.nearRange, Hex(0x0B1A14), 0.6f);
    for (int y = int(base - h); y <= int(base); y++)
      for (int x = int(tx - h * 0.3f) - 1; x <= int(tx + h * 0.3f) + 1; x++) {
        float fy = (base - float(y)) / h;
        // fy is 0 at the foot and 1 at the tip, so the width tapers to nothing, and the sine
        // notches the sides like layers of branches.
        float half = (1.0f - fy) * h * 0.3f * (0.8f + 0.2f * std::sin(fy * 18.0f));
        c.Blend(x, y, fir, Clamp01(half - std::fabs(float(x) - tx) + 0.5f));
      }
  }
  // The ski jump: a tower with the in-run curving down to the take-off table, the landing hill below it.
  const int n = 64;
  float xs[n + 1], ys[n + 1];
  for (int i = 0; i <= n; i++) {
    float t = float(i) / float(n);
    // In-run: a steep straight that bends into the flat table.
    xs[i] = 735.0f - 235.0f * t;
    // Runs from y = 150 at the top to 360 at the table. The power below 1 makes the start
    // steepest.
    ys[i] = 150.0f + 210.0f * (1.0f - (1.0f - t) * (1.0f - t) * 0.15f) * std::pow(t, 0.8f);
  }
  float tableX = xs[n], tableY = ys[n];
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      float d = 1e9f;
      // Tests all 64 segments for every pixel, some 30 million distances a picture, so this loop
      // is where finer steps would cost most.
      for (int i = 0; i < n; i++) d = std::min(d, SegmentDistance(float(x), float(y), xs[i], ys[i], xs[i + 1], ys[i + 1]));
      // The in-run's track with a lit rail on top.
      c.Blend(x, y, p.ramp, Clamp01(6.0f - d));
      if (d < 1.5f && float(y) < ys[n]) c.Blend(x, y, Hex(0xFFF4E0), 0.6f);
      // Supports of the in-run down to the ground.
      for (int k = 1; k < 6; k++) {
        // Integer division picks the points 10, 21, 32, 42 and 53, leaving both ends of the in-run
        // without a support. The landing hill, painted later, covers the supports' feet.
        int i = k * n / 6;
        if (float(y) > ys[i] && float(y) < 480.0f) c.Blend(x, y, p.ramp, Clamp01(2.5f - std::fabs(float(x) - xs[i])));
      }
    }
  // Landing hill: a bright snow slope from below the table down to the outrun at the left.
  for (int x = 0; x < kW; x++) {
    // 0 at the table and to its right, 1 at the left border. The slope falls from y = 390 to 590,
    // reached at t = 0.8; the hillside formula for the right also starts at 390, so the two join
    // without a step.
    float t = Clamp01((tableX - float(x)) / tableX);
    float top = tableY + 30.0f + 200.0f * Smooth(0.0f, 0.8f, t);
    // Right of the table the hillside carries the in-run.
    if (float(x) > tableX) top = tableY + 30.0f - (float(x) - tableX) * 0.3f;
    for (int y = int(top); y < kH; y++) {
      float a = Clamp01(float(y) - top + 0.5f);
      float shade = Smooth(top, top + 140.0f, float(y)) * 0.35f + 0.45f * Smooth(tableX, tableX + 90.0f, float(x));
      c.Blend(x, y, Mix(Hex(0xFFFFFF), p.snowShade, Clamp01(shade)), a);
    }
    // Distance lines across the slope.
    if (t > 0.25f && t < 0.75f && (x % 40) < 2)
      for (int y = int(top); y < int(top) + 14 && y < kH; y++) c.Blend(x, y, Hex(0x3A6FD0), 0.7f);
  }
  // A jumper in flight in the V style above the slope.
  float jx = tableX - 120.0f, jy = tableY + 20.0f;
  // The figure's centre is (380, 380), about 53 pixels above the slope there. The box has to
  // enclose the skis, which reach 30 pixels to the left and 24 to the right.
  for (int y = int(jy) - 30; y < int(jy) + 30; y++)
    for (int x = int(jx) - 40; x < int(jx) + 40; x++) {
      float fx = float(x), fy = float(y);
      float body = SegmentDistance(fx, fy, jx + 10.0f, jy - 6.0f, jx - 18.0f, jy + 2.0f);
      float skiA = SegmentDistance(fx, fy, jx + 24.0f, jy - 4.0f, jx - 30.0f, jy - 14.0f);
      float skiB = SegmentDistance(fx, fy, jx + 24.0f, jy + 2.0f, jx - 30.0f, jy + 12.0f);
      float head = std::sqrt((fx - jx - 14.0f) * (fx - jx - 14.0f) + (fy - jy + 9.0f) * (fy - jy + 9.0f));
      // The maximum joins the parts into one shape, so overlapping edges are not blended twice.
      float a = std::max({Clamp01(3.5f - body), Clamp01(1.8f - skiA), Clamp01(1.8f - skiB), Clamp01(4.0f - head)});
      c.Blend(x, y, Hex(0x1A1F2E), a);
      if (body < 2.0f) c.Blend(x, y, Hex(0xD2342A), 0.7f);
    }
}

// A rounded panel of light glass for the loading text and bar.
void PaintPanel(Canvas& c, float x0, float y0, float x1, float y1) {
  // The corner radius. A panel must measure at least twice this each way, as the clamps below need
  // their lower bound not above the upper.
  const float r = 14.0f;
  for (int y = int(y0) - 12; y < int(y1) + 12; y++)
    for (int x = int(x0) - 12; x < int(x1) + 12; x++) {
      float cx = std::clamp(float(x), x0 + r, x1 - r), cy = std::clamp(float(y), y0 + r, y1 - r);
      // Distance to the rounded outline, negative inside: the nearest point of the rectangle
      // shrunk by r is found first, then r is taken off.
      float d = std::sqrt((float(x) - cx) * (float(x) - cx) + (float(y) - cy) * (float(y) - cy)) - r;
      // Drawn four rows ahead, so the rows going downwards later lay the glass over it. From the
      // bottom up, the shadow would darken the panel itself. It fades out 5 pixels from the
      // outline, within the margin of 12.
      c.Blend(x, y + 4, Hex(0x000000), Clamp01(0.5f - d / 10.0f) * 0.25f);  // soft shadow
      float a = Clamp01(0.5f - d);
      c.Blend(x, y, Hex(0xF7FAFF), a * 0.82f);
      if (std::fabs(d + 1.0f) < 1.0f) c.Blend(x, y, Hex(0xFFFFFF), a);
    }
}

// Owns one FreeType library and one face. Copying is barred because two owners would release the
// same handles.
class Typesetter {
 public:
  explicit Typesetter(const std::string& path) {
    if (FT_Init_FreeType(&lib_) != 0) throw DataError("FreeType cannot start");
    if (FT_New_Face(lib_, path.c_str(), 0, &face_) != 0) throw DataError("cannot read font " + path);
  }
  ~Typesetter() {
    // The face goes first, since it belongs to the library and is gone once that is closed.
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  // Draws text with its baseline at y, starting at x, letters spread by `spacing` pixels.
  void Draw(Canvas& c, const std::string& text, int pixels, float x, float y, Rgb colour, float alpha,
            float spacing = 0.0f) {
    // The size is a state of the face shared by Draw and Width, so both set it on every call.
    FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
    float pen = x;
    // Each byte is looked up as one character code, so text should be plain ASCII; the bytes of a
    // longer UTF-8 sequence would be drawn separately.
    for (unsigned char ch : text) {
      // A character that fails to load is left out without moving the pen. Width leaves it out as
      // well, so the measure still fits.
      if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
      FT_GlyphSlot g = face_->glyph;
      for (unsigned row = 0; row < g->bitmap.rows; row++)
        for (unsigned col = 0; col < g->bitmap.width; col++) {
          // Rows are pitch bytes apart, which can be more than the width. Each byte is a grey
          // coverage from 0 to 255.
          float a = float(g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col]) / 255.0f;
          // bitmap_top counts upwards from the baseline to the glyph's top row, hence the minus
          // sign.
          c.Blend(int(pen) + g->bitmap_left + int(col), int(y) - g->bitmap_top + int(row), colour, a * alpha);
        }
      // The advance comes in 64ths of a pixel; the pen keeps the fraction, so rounding does not
      // build up along the line.
      pen += float(g->advance.x) / 64.0f + spacing;
    }
  }
  // Sums the advances as Draw does, including the spacing after the last letter.
  float Width(const std::string& text, int pixels, float spacing = 0.0f) {
    FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
    float w = 0.0f;
    for (unsigned char ch : text)
      if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) == 0) w += float(face_->glyph->advance.x) / 64.0f + spacing;
    return w;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

void Title(Canvas& c, Typesetter& bold, Typesetter& plain, const std::string& title, const std::string& sub, int size,
           float x, float y) {
  // Six faint offset copies make a soft shadow: where all of them overlap, 1 - 0.88^6 gives about
  // 54 percent.
  for (int k = 6; k >= 1; k--) bold.Draw(c, title, size, x + float(k) * 0.5f, y + float(k) * 0.7f, Hex(0x06101F), 0.12f);
  bold.Draw(c, title, size, x, y, Hex(0xFFFFFF), 1.0f, 2.0f);
  float w = bold.Width(title, size, 2.0f);
  float sw = plain.Width(sub, size / 4, float(size) / 12.0f);
  // Centres the subtitle under the title; one wider than the title would start left of x. Size 104
  // gives a subtitle of 26 pixels with its baseline 46.8 lower.
  plain.Draw(c, sub, size / 4, x + (w - sw) / 2.0f, y + float(size) * 0.45f, Hex(0xFFE2B8), 0.95f, float(size) / 12.0f);
}

Bytes ToRaw(const Canvas& c) {
  Bytes out(size_t(kW) * kH * 4);
  for (size_t i = 0; i < c.px.size(); i++) {
    // Blue comes first: the colour 0xF4B98A is written as 138, 185, 244, 255. The clamp keeps the
    // cast to a byte in range.
    out[i * 4 + 0] = uint8_t(std::lround(Clamp01(c.px[i].b) * 255.0f));
    out[i * 4 + 1] = uint8_t(std::lround(Clamp01(c.px[i].g) * 255.0f));
    out[i * 4 + 2] = uint8_t(std::lround(Clamp01(c.px[i].r) * 255.0f));
    out[i * 4 + 3] = 255;
  }
  return out;
}

}  // namespace

// The extern declarations in the header give these constants external linkage, which a const at
// namespace scope would otherwise not have.
const char* const kScreenFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kScreenFontPlain = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Bytes MakeLoadPicture(LoadPicture which, const std::string& boldFont, const std::string& plainFont) {
  Canvas c;
  // Both fonts are opened anew for each picture; one that cannot be read throws DataError before
  // anything is painted.
  Typesetter bold(boldFont), plain(plainFont);
  switch (which) {
    case LoadPicture::MainTitle: {
      Palette dusk{Hex(0x0E1E44), Hex(0xF4B98A), Hex(0xFFD9A0), Hex(0x5B6C96), Hex(0xE9E4F2), Hex(0x2D3A5E),
                   Hex(0xD9DDF0), Hex(0xEEF2FA), Hex(0x9AA8C8), Hex(0x2A2530), false};
      PaintScene(c, dusk, 600.0f, 330.0f);
      Title(c, bold, plain, "LARKFELL", "SKI  JUMPING", 104, 48.0f, 150.0f);
      break;
    }
    case LoadPicture::MenuToGame: {
      Palette day{Hex(0x1F5FB8), Hex(0xCFE6FA), Hex(0xFFFFFF), Hex(0x7D93B8), Hex(0xF6F8FC), Hex(0x3E5478),
                  Hex(0xE8EEF8), Hex(0xF6F9FF), Hex(0xA8BCD8), Hex(0x30343E), false};
      PaintScene(c, day, 520.0f, 120.0f);
      Title(c, bold, plain, "LARKFELL", "TO  THE  HILL", 64, 40.0f, 86.0f);
      break;
    }
    case LoadPicture::GameToMenu: {
      Palette night{Hex(0x040814), Hex(0x2A3B6E), Hex(0x8FA6E8), Hex(0x324066), Hex(0xB9C6E8), Hex(0x18213C),
                    Hex(0x9CAAD0), Hex(0xC5D0EA), Hex(0x5E6E98), Hex(0x10121A), true};
      PaintScene(c, night, 640.0f, 200.0f);
      Title(c, bold, plain, "LARKFELL", "BACK  TO  THE  LODGE", 64, 40.0f, 86.0f);
      break;
    }
  }
  // The loading text sits at (200, 500) and the bar at y 532 - 564, 60 - 340 wide.
  PaintPanel(c, 40.0f, 478.0f, 360.0f, 578.0f);
  return ToRaw(c);
}

void LoadPictures(DataSet& ds) {
  const std::string bold = ds.SourcePath(kScreenFontBold), plain = ds.SourcePath(kScreenFontPlain);
  const struct {
    LoadPicture which;
    const char* name;
  } pictures[] = {{LoadPicture::MainTitle, "gfx/ramploadpic/maintitle_engl_pch.raw"},
                  {LoadPicture::MenuToGame, "gfx/ramploadpic/menu2game_engl_pch.raw"},
                  {LoadPicture::GameToMenu, "gfx/ramploadpic/game2menu_engl_pch.raw"}};
  int done = 0;
  for (const auto& p : pictures) {
    ds.Add(Pack::Main, p.name, MakeLoadPicture(p.which, bold, plain));
    // The total repeats the number of entries in the table above and has to grow with it.
    ds.Progress(++done, 3);
  }
}

}  // namespace larkdata
