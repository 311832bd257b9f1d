// The menu sprite set "gfx/menu/menusprite_pl_pch.fin": 479 pictures drawn from code in one flat, modern
// style (deep blue panels, white lines, an orange accent): fills and frames, buttons with their pressed
// images, arrows, slider pieces, the dial, title bar, badges, the nations' waving flags and a picture of every
// hill of the hill table. Every picture's size is the size it is drawn at on the 800 x 600 layout.
#include "tools/gen_menusprites.hpp"

#include <cmath>

#include "base/_bitmap.hpp"
#include "tools/dataset.hpp"
#include "tools/gen_hills.hpp"
#include "tools/objfile.hpp"
#include "tools/paint.hpp"

namespace larkdata {

namespace {

constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};
// The shifts bind tighter than the mask, so each channel is one byte of 0xRRGGBB divided by 255,
// and bits above the low 24 are ignored. 0xFF851E gives r = 1.0, g = 133/255 = 0.52 and b = 30/255
// = 0.12.
constexpr Rgb Hex(unsigned v) { return {float(v >> 16 & 255) / 255.0f, float(v >> 8 & 255) / 255.0f, float(v & 255) / 255.0f}; }
// t is not clamped here: 0 gives a, 1 gives b, and a value outside that range runs past the two
// colours. Callers either clamp t themselves or pass a ratio that stays within the picture.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Argb Col(float a, Rgb c) { return {a, c.r, c.g, c.b}; }

constexpr Rgb kNavy = Hex(0x13233F);
constexpr Rgb kBlue = Hex(0x1D6FC0);
constexpr Rgb kOrange = Hex(0xFF851E);
constexpr Rgb kWhite = Hex(0xFFFFFF);
constexpr Rgb kGreen = Hex(0x22B573);
constexpr Rgb kRed = Hex(0xE5484D);
constexpr Rgb kSky = Hex(0x3B82F6);
constexpr Rgb kAmber = Hex(0xF5A524);

using Shader = std::function<Argb(float, float)>;

// A picture of tw x th texels (powers of two, as the device wants them) painted in units of the lw x lh
// rectangle it is drawn into.
sBitmap* PaintScaled(int tw, int th, float lw, float lh, const Shader& f) {
  // The shader sees layout units while the picture keeps its texel size, so radii and line widths
  // stay true once the picture is stretched to lw x lh. For the knob, 32 texel rows cover 20
  // units, so row 16 is painted as y = 10.
  return Paint(tw, th, [=](float x, float y) { return f(x * lw / float(tw), y * lh / float(th)); });
}

sBitmap* White(int w = 8, int h = 8) {
  return Paint(w, h, [](float, float) { return Argb{1, 1, 1, 1}; });
}

// ---- glyphs (white, anti-aliased strokes in a picture of size s) ----

enum class Glyph { None, Left, Right, Check, Plus, Dot, Cross, Return, Up, Backspace, Square, Star };

// Returns a signed distance in texels, negative inside the glyph, for the caller to turn into
// coverage. Strokes are given on a 32-unit grid around the centre and scaled by k, so at s = 16
// every offset and stroke width halves. The fmin of several segments joins them into one shape,
// and the amount subtracted at the end is half the stroke width.
float GlyphDist(Glyph g, float x, float y, float s) {
  float c = s / 2.0f, k = s / 32.0f;
  auto seg = [&](float ax, float ay, float bx, float by) {
    return SegmentDist(x, y, c + ax * k, c + ay * k, c + bx * k, c + by * k);
  };
  switch (g) {
    case Glyph::Left: return std::fmin(seg(3, -7, -4, 0), seg(-4, 0, 3, 7)) - 2.2f * k;
    case Glyph::Right: return std::fmin(seg(-3, -7, 4, 0), seg(4, 0, -3, 7)) - 2.2f * k;
    case Glyph::Check: return std::fmin(seg(-7, 0, -2, 5), seg(-2, 5, 7, -5)) - 2.2f * k;
    case Glyph::Plus: return std::fmin(seg(-6, 0, 6, 0), seg(0, -6, 0, 6)) - 2.2f * k;
    case Glyph::Dot: return std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) - 4.5f * k;
    case Glyph::Cross: return std::fmin(seg(-5, -5, 5, 5), seg(-5, 5, 5, -5)) - 2.0f * k;
    case Glyph::Return:
      return std::fmin(std::fmin(seg(6, -6, 6, 3), seg(6, 3, -6, 3)), std::fmin(seg(-6, 3, -2, -1), seg(-6, 3, -2, 7))) -
             1.8f * k;
    case Glyph::Up: return std::fmin(std::fmin(seg(0, -7, -6, 0), seg(0, -7, 6, 0)), seg(0, -7, 0, 7)) - 2.0f * k;
    case Glyph::Backspace:
      return std::fmin(std::fmin(seg(-8, 0, -3, -6), seg(-8, 0, -3, 6)),
                       std::fmin(std::fmin(seg(-3, -6, 8, -6), seg(8, -6, 8, 6)), std::fmin(seg(8, 6, -3, 6), std::fmin(seg(0, -3, 5, 3), seg(0, 3, 5, -3))))) -
             1.4f * k;
    // The larger of the two axis distances makes a filled square rather than strokes, 10 units
    // wide at s = 32.
    case Glyph::Square: return std::fmax(std::fabs(x - c), std::fabs(y - c)) - 5.0f * k;
    case Glyph::Star: {
      float a = std::atan2(y - c, x - c) + kPi / 2.0f, r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
      // Folds the angle into one fifth of a turn, with m from -pi/5 to pi/5 around the middle of
      // an arm. Adding 20 pi is a whole number of fifths, so it leaves the pattern in place but
      // keeps the fmod argument positive; a negative one would give a negative remainder and break
      // the fold.
      float m = std::fmod(a + 20.0f * kPi, 2.0f * kPi / 5.0f) - kPi / 5.0f;
      // The outline's radius is 9k in the middle of an arm (m = 0) and falls to 4k halfway between
      // two arms, where the cosine reaches zero. The result is measured along the radius, not
      // square to the edge, which is close enough for a small glyph.
      float edge = (4.0f + 5.0f * std::cos(m * 5.0f / 2.0f) * std::cos(m * 5.0f / 2.0f)) * k;
      return r - edge;
    }
    // Glyph::None ends here: a distance this far outside leaves no coverage, so callers can draw
    // the glyph step without testing for it.
    default: return 1e9f;
  }
}

// A round button: a disc in the button's colour with a soft shadow and a light top, the glyph in white;
// pressed: brighter, with a white ring.
sBitmap* RoundButton(Rgb colour, Glyph g, bool pressed, float s = 32.0f) {
  return Paint(int(s), int(s), [=](float x, float y) {
    float c = s / 2.0f, r = s / 2.0f - 2.0f;
    float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) - r;
    float shadow = Clamp01(0.6f - (std::sqrt((x - c) * (x - c) + (y - c - 1.5f) * (y - c - 1.5f)) - r) / 2.0f) * 0.45f;
    Argb out = {shadow, 0, 0, 0};
    // The brightening runs from 1.25 at y = 2 down to 1.0 at mid height and stays there. With s =
    // 32, y = 10 gives 1 + 0.25 * 0.5 = 1.125.
    float light = 1.0f + 0.25f * Clamp01(1.0f - (y - 2.0f) / s * 2.0f);
    Rgb fill = Mix(colour, kWhite, pressed ? 0.25f : 0.0f);
    // The light factor can lift a channel above 1, so each one is clamped before it is painted.
    fill = {Clamp01(fill.r * light), Clamp01(fill.g * light), Clamp01(fill.b * light)};
    out = Over(out, Col(Cover(d), fill));
    // The ring covers d from -2 to 0, just inside the disc's edge, so pressing a button does not
    // change its outline.
    if (pressed) out = Over(out, Col(Cover(std::fabs(d + 1.0f) - 1.0f), kWhite));
    out = Over(out, Col(Cover(GlyphDist(g, x, y, s)), kWhite));
    return out;
  });
}

// A key cap of the keyboard look: a light rounded square with a dark glyph.
sBitmap* KeyCap(Rgb accent, Glyph g, bool pressed) {
  return Paint(32, 32, [=](float x, float y) {
    float d = RoundBox(x, y, 32, 32, 2, 6);
    float shadow = Clamp01(0.5f - RoundBox(x, y - 2.0f, 32, 32, 2, 6)) * 0.5f;
    Argb out = {shadow, 0, 0, 0};
    Rgb face = pressed ? Mix(accent, kWhite, 0.35f) : Mix(Hex(0xE8EEF6), Hex(0xC9D3E0), Clamp01((y - 4.0f) / 26.0f));
    out = Over(out, Col(Cover(d), face));
    out = Over(out, Col(Cover(std::fabs(d + 1.0f) - 0.8f) * 0.8f, accent));
    out = Over(out, Col(Cover(GlyphDist(g, x, y - 1.0f, 32)), pressed ? kWhite : kNavy));
    return out;
  });
}

// ---- frames (nine pieces: corners in the outer texture quarters, 2 texels a layout unit) ----

// The white rim of a box with a faint inside glow.
sBitmap* RimFrame(float glow) {
  return Paint(64, 64, [=](float x, float y) {
    // The rim lies just outside the rectangle's edge (texel 16), so that the stretched, filtered middle
    // stays clear.
    float d = RoundBox(x, y, 64, 64, 12, 4);
    float rim = Cover(std::fabs(d) - 1.0f);
    // The glow is added only where d > 0, on the outer side of the rim, and fades out over 8
    // texels. With glow = 0.1, a point 4 texels out gets 0.05. The inner side gets none, so the
    // stretched middle of the frame stays clear.
    float outer = d > 0 ? glow * Clamp01(1.0f - d / 8.0f) : 0.0f;
    return Argb{Clamp01(rim + outer), 1, 1, 1};
  });
}

// A soft shadow: solid inside, fading over the border.
sBitmap* ShadowFrame() {
  return Paint(64, 64, [](float x, float y) {
    // Solid up to the rectangle's edge (texel 16), then a soft fall-off outside.
    float d = RoundBox(x, y, 64, 64, 12, 3);
    float a = d <= 0.0f ? 1.0f : Clamp01(1.0f - d / 14.0f);
    // Squaring the alpha makes the shadow drop quickly at first and then trail off: 7 texels
    // outside the edge the linear value is 0.5 and the stored one 0.25.
    return Argb{a * a, 1, 1, 1};
  });
}

// A filled rounded box (its colour comes from the vertices).
sBitmap* FilledFrame() {
  return Paint(64, 64, [](float x, float y) {
    float d = RoundBox(x, y, 64, 64, 4, 12);
    // A line about 1.5 texels inside the edge is darkened by up to 12%. All three channels stay
    // equal, so multiplying by a vertex colour changes the brightness of that colour but not its
    // hue.
    float light = 1.0f - 0.12f * Cover(std::fabs(d + 1.5f) - 1.0f);
    return Argb{Cover(d), light, light, light};
  });
}

// ---- larger pieces ----

sBitmap* Background() {
  // Multiplied by the blue gradient: a soft light from the top left and faint snowy ridges at the foot.
  return Paint(256, 256, [](float x, float y) {
    float u = x / 256.0f, v = y / 256.0f;
    float light = 0.86f + 0.14f * Clamp01(1.0f - std::sqrt((u - 0.2f) * (u - 0.2f) + (v - 0.1f) * (v - 0.1f)) * 1.3f);
    // v grows downwards, so everything below a ridge line counts as snow. The two lines are sums
    // of sines of different frequency, which keeps the repeat from showing. Where a point lies
    // below both, the two brightenings add up.
    float ridge = 0.72f + 0.06f * std::sin(u * 9.0f + 1.0f) + 0.04f * std::sin(u * 23.0f + 2.0f);
    float ridge2 = 0.82f + 0.04f * std::sin(u * 13.0f + 4.0f) + 0.02f * std::sin(u * 41.0f);
    if (v > ridge) light = Clamp01(light + 0.08f);
    if (v > ridge2) light = Clamp01(light + 0.07f);
    // Darkens towards the left and right edges only: the factor is 1 at u = 0.5 and 1 - 0.12 *
    // 0.25 * 4 = 0.88 at either side.
    float vignette = 1.0f - 0.12f * (u - 0.5f) * (u - 0.5f) * 4.0f;
    float c = Clamp01(light * vignette);
    return Argb{1, c, c, c};
  });
}

// Both states share one outline, so moving the focus changes only colours and opacity. The
// unfocused fill has an alpha of 0.82 and lets some of the background through, while the focused
// one is nearly opaque. The shadow is the same box sampled 2 texels lower and is laid down first.
sBitmap* EntryButton(bool focused) {
  return Paint(256, 64, [=](float x, float y) {
    float d = RoundBox(x, y, 256, 64, 4, 14);
    float shadow = Clamp01(0.5f - RoundBox(x, y - 2.0f, 256, 64, 3, 14) / 3.0f) * 0.35f;
    Argb out = {shadow, 0, 0, 0};
    Rgb top = focused ? Hex(0xFF9A3C) : Hex(0x2A4B7C), bottom = focused ? Hex(0xE8661A) : Hex(0x17305A);
    Rgb fill = Mix(top, bottom, Clamp01((y - 4.0f) / 56.0f));
    out = Over(out, Col(Cover(d) * (focused ? 0.97f : 0.82f), fill));
    out = Over(out, Col(Cover(std::fabs(d + 1.0f) - 0.7f) * (focused ? 0.95f : 0.45f), kWhite));
    // The accent at the left end.
    float bar = RoundBox(x - 14.0f, y, 8, 64, 16, 3);
    out = Over(out, Col(Cover(bar) * Cover(d), focused ? kWhite : kOrange));
    return out;
  });
}

// The title bar: a dark band with an orange line under it; part 0 the left end, 1 and 2 the right end with the
// quit box (2 under the pointer).
sBitmap* TitleBar(int part) {
  // The left end is 376 layout units wide and the right end 400, and each is stretched over a full
  // 512 x 128 texture. The widths given here and the offset added to x below must agree, or the
  // two halves no longer meet.
  float w = part == 0 ? 376.0f : 400.0f;
  return PaintScaled(512, 128, w, 100.0f, [=](float x, float y) {
    // Both ends evaluate the same 760-unit bar, which is why they join without a seam: x = 0 on
    // the right end is gx = 376, exactly where the left end stops. The gradient, outline and
    // orange line use gx or y, while the quit box uses the picture's own x.
    float gx = part == 0 ? x : x + 376.0f;  // x on the whole bar, 0 at layout x 24
    float d = RoundBox(gx, y, 760.0f, 48.0f, 2, 20);
    float shadow = Clamp01(0.5f - RoundBox(gx, y - 3.0f, 760.0f, 50.0f, 2, 20) / 4.0f) * 0.35f;
    Argb out = {shadow, 0, 0, 0};
    Rgb fill = Mix(Hex(0x1B355E), Hex(0x0F1F3A), Clamp01((y - 2.0f) / 44.0f));
    out = Over(out, Col(Cover(d) * 0.88f, fill));
    out = Over(out, Col(Cover(std::fabs(d + 1.0f) - 0.6f) * 0.35f, kWhite));
    float line = std::fabs(y - 47.0f) - 1.2f;
    // The orange line fades in from gx = 20 to 80 and out from 680 to 740, so it never runs into
    // the rounded ends. At gx = 50 it has half its strength.
    float fadeEnds = Clamp01((gx - 20.0f) / 60.0f) * Clamp01((740.0f - gx) / 60.0f);
    out = Over(out, Col(Cover(line) * fadeEnds, kOrange));
    if (part > 0) {
      float cx = 332.5f, cy = 21.5f;
      float r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
      out = Over(out, Col(Cover(r - 10.0f), part == 2 ? kRed : Hex(0x2C4A78)));
      float k = 0.6f;
      float cross = std::fmin(SegmentDist(x, y, cx - 4 * k / 0.6f, cy - 4, cx + 4, cy + 4),
                              SegmentDist(x, y, cx - 4, cy + 4, cx + 4, cy - 4)) - 1.3f;
      out = Over(out, Col(Cover(cross), kWhite));
    }
    return out;
  });
}

// The state changes only the fill, and alt swaps the disc for a rounded square with the same
// outline treatment. The direction comes from a sign, so the left and right arrows are exact
// mirror images.
sBitmap* Arrow(bool more, bool pressed, bool alt) {
  return Paint(32, 32, [=](float x, float y) {
    float c = 16.0f;
    float d = alt ? RoundBox(x, y, 32, 32, 2, 7) : std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) - 14.0f;
    Argb out = {Clamp01(0.5f - d / 3.0f) * 0.3f, 0, 0, 0};
    Rgb fill = pressed ? kOrange : Mix(Hex(0x24426E), Hex(0x15294A), y / 32.0f);
    out = Over(out, Col(Cover(d) * 0.92f, fill));
    out = Over(out, Col(Cover(std::fabs(d + 1.0f) - 0.7f) * 0.6f, kWhite));
    float s = more ? 1.0f : -1.0f;
    // The triangle is the overlap of two half-plane tests, joined by fmax. Along the pointing
    // direction it runs from 4 texels behind the centre to a tip 5 in front, and at its base it
    // reaches 9 / 1.1, about 8 texels, above and below. With more set it points right.
    float t = std::fmax(-s * (x - c) - 4.0f, std::fabs(y - c) * 1.1f + s * (x - c) - 5.0f);
    out = Over(out, Col(Cover(t), kWhite));
    return out;
  });
}

sBitmap* Capsule(int w, int h, bool gloss) {
  return Paint(w, h, [=](float x, float y) {
    // A radius of half the height less the 1-texel inset makes both ends full half circles,
    // whatever the width.
    float d = RoundBox(x, y, float(w), float(h), 1, float(h) / 2.0f - 1.0f);
    float l = gloss ? 1.0f - 0.25f * Clamp01((y - 2.0f) / float(h - 4)) : 1.0f;
    // The upper 45% is set back to full brightness, which leaves a visible step where the gloss
    // ends. With h = 16, rows above y = 7.2 are 1.0, and just below the gradient resumes at about
    // 0.89.
    if (gloss && y < float(h) * 0.45f) l = 1.0f;
    return Argb{Cover(d), l, l, l};
  });
}

// Drawn 16 x 20 units over the track.
sBitmap* Knob() {
  return PaintScaled(16, 32, 16.0f, 20.0f, [](float x, float y) {
    float d = RoundBox(x, y, 16, 20, 1, 6);
    Argb out = {Clamp01(0.5f - RoundBox(x, y - 1.0f, 16, 20, 0.5f, 6) / 1.5f) * 0.4f, 0, 0, 0};
    out = Over(out, Col(Cover(d), Mix(kWhite, Hex(0xDCE6F2), y / 20.0f)));
    // The 5-unit inset leaves a 6 x 10 orange grip in the middle of the 16 x 20 knob.
    out = Over(out, Col(Cover(RoundBox(x, y, 16, 20, 5, 2)), kOrange));
    return out;
  });
}

sBitmap* DialFace() {
  return Paint(128, 128, [](float x, float y) {
    float dx = x - 64, dy = y - 64, r = std::sqrt(dx * dx + dy * dy);
    Argb out = {Clamp01(0.5f - (r - 62.0f) / 2.0f) * 0.35f, 0, 0, 0};
    out = Over(out, Col(Cover(r - 60.0f) * 0.9f, Mix(Hex(0x24426E), Hex(0x122543), r / 60.0f)));
    out = Over(out, Col(Cover(std::fabs(r - 59.0f) - 1.0f), kWhite));
    // With the arguments in this order the angle is 0 straight up and grows clockwise, since y
    // points down in the picture.
    float a = std::atan2(dx, -dy);
    float step = 2.0f * kPi / 16.0f;
    // The angle to the nearest of the 16 ticks, multiplied by the radius, is an arc length in
    // texels. Ticks therefore keep the same width along their length instead of widening outwards
    // like spokes.
    float m = std::fabs(std::remainder(a, step)) * r;
    if (r > 48.0f && r < 56.0f) out = Over(out, Col(Cover(m - 0.9f) * 0.8f, kWhite));
    // The zero mark is painted after the ticks and is longer than they are, so it covers the tick
    // at the top. It has a hard edge, because it is a plain test rather than a coverage value.
    if (r > 42.0f && r < 57.0f && std::fabs(std::remainder(a, 2.0f * kPi)) * r < 2.0f)
      out = Over(out, Col(1.0f, kOrange));
    return out;
  });
}

sBitmap* Pointer() {
  return Paint(32, 32, [](float x, float y) {
    // The half width grows from 0 at y = 2 to 13 at y = 30, giving a triangle with its tip at the
    // top; at y = 16 it is 6.5.
    float half = (y - 2.0f) / 28.0f * 13.0f;
    float d = std::fmax(std::fabs(x - 16.0f) - half, std::fmax(2.0f - y, y - 30.0f));
    return Col(Cover(d), kOrange);
  });
}

sBitmap* SoftLine() {
  return Paint(16, 16, [](float, float y) {
    float t = 1.0f - std::fabs(y - 8.0f) / 8.0f;
    // The factor 1.6 with the clamp gives a solid core about 3 texels to each side of the middle,
    // then a fade to nothing at the top and bottom edges. The value does not depend on x, so the
    // line can be stretched lengthwise without a change.
    return Argb{Clamp01(t * 1.6f), 1, 1, 1};
  });
}

sBitmap* FocusMarker(bool stage, bool single) {
  return Paint(32, 32, [=](float x, float y) {
    float c = 16.0f;
    float t = std::fmax(-(x - 24.0f), std::fabs(y - c) * 0.95f + (x - 24.0f) * 0.6f - 1.0f);
    t = std::fmax(t, -(x - 8.0f));
    // A triangle pointing right: the left edge is at x = 8, and the two slanted sides meet in a
    // tip at x = 26, y = 16.
    float d = std::fmax(std::fabs(y - c) + (x - 26.0f), 8.0f - x) - 0.0f;
    (void)t;
    // stage is tested first, so it wins when both flags are set.
    Rgb colour = stage ? kAmber : single ? kWhite : kOrange;
    Argb out = {Clamp01(0.5f - (std::fmax(std::fabs(y - c - 1.5f) + (x - 27.0f), 7.0f - x)) / 2.0f) * 0.35f, 0, 0, 0};
    out = Over(out, Col(Cover(d), colour));
    return out;
  });
}

// Glyph::None gives a plain disc, which the filler pictures of the sprite set rely on. The inner
// ring at radius 12 takes its tint from the badge's own colour, so it suits any colour passed in.
sBitmap* Badge(Rgb colour, Glyph g) {
  return Paint(32, 32, [=](float x, float y) {
    float r = std::sqrt((x - 16) * (x - 16) + (y - 16) * (y - 16));
    Argb out = {Clamp01(0.5f - (r - 15.0f) / 2.0f) * 0.35f, 0, 0, 0};
    out = Over(out, Col(Cover(r - 13.5f), Mix(Mix(colour, kWhite, 0.35f), colour, y / 32.0f)));
    out = Over(out, Col(Cover(std::fabs(r - 12.0f) - 0.6f) * 0.7f, Mix(colour, kWhite, 0.6f)));
    out = Over(out, Col(Cover(GlyphDist(g, x, y, 32)), kWhite));
    return out;
  });
}

// A tick box of a list row (16 x 16): a light rounded square, ticked with a green check; pressed a shade
// lighter.
sBitmap* TickBox(bool ticked, bool pressed) {
  return Paint(16, 16, [=](float x, float y) {
    float d = RoundBox(x, y, 16, 16, 1, 3);
    Rgb face = Mix(Hex(0xE8EEF6), Hex(0xC9D3E0), Clamp01((y - 2.0f) / 13.0f));
    if (pressed) face = Mix(face, kWhite, 0.5f);
    Argb out = Col(Cover(d), face);
    out = Over(out, Col(Cover(std::fabs(d + 0.7f) - 0.6f) * 0.9f, kNavy));
    // At size 16 the check's strokes are half as thick as on a 32-texel button. Subtracting
    // another 0.3 thickens them, from a half width of 1.1 to 1.4 texels, so that the tick stays
    // readable.
    if (ticked) out = Over(out, Col(Cover(GlyphDist(Glyph::Check, x, y, 16) - 0.3f), kGreen));
    return out;
  });
}

sBitmap* Stage(bool side) {
  return Paint(128, 128, [=](float x, float y) {
    float u = x / 128.0f, v = y / 128.0f;
    if (side) return Col(1, Mix(Hex(0x1A0F33), Hex(0x0B0718), v));
    // The light is centred at u = 0.5, v = 0.25. Horizontal distance weighs double in the sum,
    // which makes the spot taller than it is wide.
    float spot = Clamp01(1.0f - std::sqrt((u - 0.5f) * (u - 0.5f) * 2.0f + (v - 0.25f) * (v - 0.25f)) * 1.4f);
    Rgb c = Mix(Mix(Hex(0x2B1759), Hex(0x120A2A), v), Hex(0x7A4FD0), spot * 0.6f);
    return Col(1, c);
  });
}

// ---- flags ----

Rgb FlagColour(int nation, float u, float v) {
  const Rgb white = kWhite, black = Hex(0x111111);
  auto nordic = [&](Rgb field, Rgb cross, Rgb border, bool bordered) {
    float cx = std::fabs(u - 0.36f), cy = std::fabs(v - 0.5f);
    float w = bordered ? 0.07f : 0.09f;
    // The factor 0.62 makes up for the wider u axis: with w = 0.07 the upright arm is 0.07 * 0.62
    // * 56 = 2.4 texels to each side and the level arm 0.07 * 36 = 2.5. The cross has to be tested
    // before the border, whose wider bands contain it.
    if (cx < w * 0.62f || cy < w) return cross;
    if (bordered && (cx < 0.1f || cy < 0.16f)) return border;
    return field;
  };
  switch (nation) {
    case 1: return v < 0.5f ? white : Hex(0xDC143C);
    case 2: return v < 1.0f / 3.0f ? black : v < 2.0f / 3.0f ? Hex(0xDD0000) : Hex(0xFFCE00);
    case 3: return v < 1.0f / 3.0f || v >= 2.0f / 3.0f ? Hex(0xED2939) : white;
    case 4: return nordic(Hex(0xBA0C2F), Hex(0x00205B), white, true);
    case 5:
      if (u < 0.5f * (1.0f - std::fabs(v - 0.5f) * 2.0f)) return Hex(0x11457E);
      return v < 0.5f ? white : Hex(0xD7141A);
    case 6: return nordic(white, Hex(0x003580), white, false);
    case 7: {
      Rgb c = v < 1.0f / 3.0f ? white : v < 2.0f / 3.0f ? Hex(0x0055A4) : Hex(0xED1C24);
      float sx = (u - 0.27f) / 0.1f, sy = (v - 0.32f) / 0.2f;
      if (std::fabs(sx) < 1.0f && sy > -1.0f && sy < 1.0f - sx * sx * 0.5f) c = std::fabs(sx) > 0.8f || sy < -0.85f ? Hex(0xED1C24) : Hex(0x0055A4);
      return c;
    }
    // The weight 2.4 is close to (56/36) squared, so the disc comes out round on the drawn flag:
    // 0.3 * 36 = 10.8 texels high from its centre and 0.194 * 56 = 10.8 wide.
    case 8: return (u - 0.5f) * (u - 0.5f) * 2.4f + (v - 0.5f) * (v - 0.5f) < 0.09f * 1.0f ? Hex(0xBC002D) : white;
    case 9: {
      float cx = std::fabs(u - 0.5f) * 1.5f, cy = std::fabs(v - 0.5f);
      return (cx < 0.09f && cy < 0.3f) || (cy < 0.09f && cx < 0.3f) ? white : Hex(0xDA291C);
    }
    case 10: return v < 1.0f / 3.0f ? white : v < 2.0f / 3.0f ? Hex(0x0039A6) : Hex(0xD52B1E);
    case 11: {
      // The corner field is tested before the stripes and ends at 7/13, on a stripe boundary.
      // Inside it the two fmod calls repeat one dot over 6 columns (0.4 * 15) and 9 rows.
      if (u < 0.4f && v < 7.0f / 13.0f) {
        float sx = std::fmod(u * 15.0f, 1.0f) - 0.5f, sy = std::fmod(v * 13.0f * 9.0f / 7.0f, 1.0f) - 0.5f;
        return sx * sx + sy * sy < 0.06f ? white : Hex(0x3C3B6E);
      }
      return int(v * 13.0f) % 2 == 0 ? Hex(0xB22234) : white;
    }
    case 12: return u < 1.0f / 3.0f ? Hex(0x009246) : u < 2.0f / 3.0f ? white : Hex(0xCE2B37);
    case 13: return u < 1.0f / 3.0f ? Hex(0x0055A4) : u < 2.0f / 3.0f ? white : Hex(0xEF4135);
    case 14: return nordic(Hex(0x006AA7), Hex(0xFECC02), white, false);
    case 15: return v < 1.0f / 3.0f ? Hex(0x0072CE) : v < 2.0f / 3.0f ? black : white;
    case 16: {
      float dx = (u - 0.5f) * 1.5f, dy = v - 0.5f, r = std::sqrt(dx * dx + dy * dy);
      if (r < 0.25f) {
        // The border between the two halves of the disc is one full sine period across its width,
        // so it passes through the centre and meets the rim at mid height on both sides.
        float wave = 0.08f * std::sin(dx / 0.25f * kPi);
        return dy < wave ? Hex(0xCD2E3A) : Hex(0x0047A0);
      }
      float bx = std::fabs(dx), by = std::fabs(dy);
      if (bx > 0.3f && bx < 0.45f && by > 0.22f && by < 0.4f && std::fabs(bx - 0.375f - (by - 0.31f) * 0.0f) < 0.075f) {
        float along = (bx - 0.3f) / 0.15f;
        (void)along;
        return std::fmod((by - 0.22f) / 0.06f, 1.0f) < 0.6f ? black : white;
      }
      return white;
    }
    case 17: {
      float x = (u - 0.5f) * 2.0f, y = (v - 0.5f) * 2.0f;
      float ax = std::fabs(x), ay = std::fabs(y);
      // The upright cross is tested before its white edging, and both come before the diagonals,
      // so it stays unbroken where they meet.
      if (ax < 0.1f || ay < 0.17f) return Hex(0xC8102E);
      if (ax < 0.17f || ay < 0.28f) return white;
      float diag = std::fabs(ay - ax * 0.6f);
      if (diag < 0.08f && (x * y > 0 ? y > 0 : y < 0)) return Hex(0xC8102E);
      if (diag < 0.17f) return white;
      return Hex(0x012169);
    }
    // An unknown nation number gives plain grey rather than an error.
    default: return Hex(0x888888);
  }
}

sBitmap* WavingFlag(int nation, int frame) {
  // The 16 frames divide one whole period evenly, so frame 15 leads back into frame 0 without a
  // jump.
  float phase = float(frame) / 16.0f * 2.0f * kPi;
  return Paint(64, 64, [=](float x, float y) {
    y -= 8.0f;
    float u = (x - 4.0f) / 56.0f;
    float wave = std::sin(u * 2.0f * kPi * 1.1f - phase);
    // The movement is zero at the left edge, as if held by a pole, and reaches its full 2.2 texels
    // at two thirds of the width.
    float dy = 2.2f * wave * Clamp01(u * 1.5f);
    float v = (y - 6.0f - dy) / 36.0f;
    // Distance in texels to the nearest edge of the waving cloth, positive inside. v is turned
    // back into texels by the 36 it was divided by, so adding 0.5 later softens all four edges by
    // the same amount.
    float inside = std::fmin(std::fmin(x - 4.0f, 60.0f - x), std::fmin(v * 36.0f, (1.0f - v) * 36.0f));
    float shadowV = (y - 8.0f - dy) / 36.0f;
    float shadow = (x > 5 && x < 62 && shadowV > 0 && shadowV < 1) ? 0.3f : 0.0f;
    Argb out = {shadow, 0, 0, 0};
    if (u >= 0.0f && u <= 1.0f) {
      // Soft edge texels lie slightly outside the cloth, so u and v are clamped and take the
      // colour of the nearest point on the flag.
      Rgb c = FlagColour(nation, Clamp01(u), Clamp01(v));
      // The cosine has the same argument as the wave's sine, so it follows the slope of the cloth,
      // and the light and dark folds travel with the movement.
      float shade = 0.9f + 0.16f * std::cos(u * 2.0f * kPi * 1.1f - phase);
      c = {Clamp01(c.r * shade), Clamp01(c.g * shade), Clamp01(c.b * shade)};
      out = Over(out, Col(Clamp01(inside + 0.5f), c));
    }
    return out;
  });
}

// ---- hill pictures ----

sBitmap* HillPicture(const HillSpec& spec, int index) {
  HillShape shape = MakeHillShape(spec);
  const auto& p = shape.profile;
  float minX = p.front().x, maxX = p.front().x, minY = p.front().y, maxY = p.front().y;
  for (const HillPoint& q : p) {
    minX = std::fmin(minX, q.x), maxX = std::fmax(maxX, q.x);
    minY = std::fmin(minY, q.y), maxY = std::fmax(maxY, q.y);
  }
  const int w = 128, h = 64;
  // One scale serves both axes, so the slope keeps its true steepness; the tighter of the two
  // limits wins. A profile 200 wide and 100 high gives min(0.56, 0.44) = 0.44.
  float scale = std::fmin(112.0f / (maxX - minX), 44.0f / (maxY - minY));
  // Height of the profile at a hill x, and the picture's x and y of hill coordinates.
  auto heightAt = [&](float hx) {
    if (hx <= p.front().x) return p.front().y;
    for (size_t i = 1; i < p.size(); i++)
      if (hx <= p[i].x) return p[i - 1].y + (p[i].y - p[i - 1].y) * (hx - p[i - 1].x) / (p[i].x - p[i - 1].x);
    return p.back().y;
  };
  // Rows count downwards, so the lowest point lands on row 56 and, with at most 44 rows of height,
  // the highest is never above row 12.
  auto toPicY = [&](float hy) { return 56.0f - (hy - minY) * scale; };
  const float edgeY = heightAt(0.0f);
  // The ground: the landing hill, and under the in-run a lower slope the tower stands on.
  auto groundY = [&](float px) {
    float hx = minX + (px - 8.0f) / scale;
    float hy = heightAt(hx);
    // Under the in-run the ground rises half as fast as the track and sinks up to 2 units more
    // over the first 10, which opens the gap for the pillars. Where the track is 20 above the edge
    // at hx = -30, the ground is 10 - 2 = 8 above it. At hx = 0 both agree, so no step shows.
    if (hx < 0.0f) hy = edgeY + (hy - edgeY) * 0.5f - 2.0f * Clamp01(-hx / 10.0f);
    return toPicY(hy);
  };
  auto rampY = [&](float px) {
    float hx = minX + (px - 8.0f) / scale;
    // -1 means there is no in-run at this column. It cannot be mistaken for a real row, since
    // toPicY stays at 12 or more.
    return hx < 0.0f ? toPicY(heightAt(hx)) : -1.0f;
  };
  bool night = spec.setting == HillSetting::Night, summer = spec.setting == HillSetting::Summer;
  Rgb skyTop = night ? Hex(0x050B1E) : summer ? Hex(0x3E8EDE) : Hex(0x2F6FC4);
  Rgb skyBottom = night ? Hex(0x1B2B55) : summer ? Hex(0xBFE3F7) : Hex(0xCFE6F8);
  Rgb ground = summer ? Hex(0x4E9A3A) : night ? Hex(0xB9C8E6) : Hex(0xF4F8FC);
  Rgb far = night ? Hex(0x1E2A48) : summer ? Hex(0x6F9FC4) : Hex(0x9DB8D8);
  // Shifts the ridges, stars and trees by the picture's index, so two pictures of the same hill
  // still differ, while every run gives the same result.
  int seed = index * 7 + 3;
  // groundY and rampY hold references to this function's locals, and the shader copies those
  // references, so it may only run before HillPicture returns.
  return Paint(w, h, [=](float x, float y) {
    Rgb c = Mix(skyTop, skyBottom, y / float(h));
    if (night) {
      // Stars: a few cells of a 3 x 3 grid, chosen by a hash of the cell.
      unsigned cx = unsigned(x / 3.0f), cy = unsigned(y / 3.0f);
      // The products are unsigned and wrap on overflow, which the hash relies on. The top byte
      // then selects 14 of 256 values, so about one cell in 18 gets a star.
      unsigned hsh = (cx * 73856093u) ^ (cy * 19349663u) ^ (unsigned(seed) * 83492791u);
      hsh = (hsh ^ (hsh >> 13)) * 0x5bd1e995u;
      float fx = x - float(cx) * 3.0f - 1.5f, fy = y - float(cy) * 3.0f - 1.5f;
      if ((hsh >> 24) < 14 && y < 34.0f && fx * fx + fy * fy < 0.5f) c = Mix(c, kWhite, 0.85f);
      float mx = x - 100.0f, my = y - 12.0f;
      if (mx * mx + my * my < 25.0f) c = Hex(0xF3F0D8);
    }
    float ridge = 36.0f + 5.0f * std::sin(x * 0.05f + float(seed)) + 3.0f * std::sin(x * 0.13f + float(seed) * 0.5f);
    // Keeps a quarter of the sky colour in the ridge, so that it looks distant. It must come
    // before the ground, which paints over its lower part.
    if (y > ridge) c = Mix(far, c, 0.25f);
    float gy = groundY(x);
    if (y > gy) {
      float depth = Clamp01((y - gy) / 30.0f);
      c = Mix(ground, summer ? Hex(0x2F6B25) : Hex(0x9FB4CF), depth * 0.6f);
      if (y < gy + 1.2f) c = Mix(c, summer ? Hex(0x8BD07A) : kWhite, 0.7f);
    }
    // The in-run: a dark track on pillars down to the ground.
    float ry = rampY(x);
    if (ry >= 0.0f) {
      if (y > ry - 1.6f && y < ry + 0.6f) c = Hex(0x2B3A55);
      // Pillars repeat every 9 columns and are 1.3 wide, filling only the rows between the track
      // and the ground. Close to the take-off edge that gap vanishes, and so do they.
      if (y > ry + 0.6f && y < gy && std::fmod(x + 0.5f, 9.0f) < 1.3f) c = night ? Hex(0x3A4868) : Hex(0x5A6B8A);
    }
    // Trees at the foot of the hill.
    float tree = std::fmod(x + float(seed), 7.0f);
    // The ground line of the trees waves around row 54. In the first half of every 7-column period
    // a spike up to 4 rows high is added, highest at tree = 1.75, and the other half stays flat.
    if (y > 54.0f + 2.0f * std::sin(x * 0.3f) - (tree < 3.5f ? 4.0f - std::fabs(tree - 1.75f) * 2.0f : 0.0f) && y < 59.0f)
      c = night ? Hex(0x0E2418) : Hex(0x1F4D33);
    // A thin frame.
    float edge = std::fmin(std::fmin(x, float(w) - x), std::fmin(y, float(h) - y));
    if (edge < 1.0f) c = Mix(c, kWhite, 0.8f);
    return Col(1, c);
  });
}

SpritePicture Picture(sBitmap* b) {
  SpritePicture p;
  p.bitmap = b;
  return p;
}

}  // namespace

// Gives the flat flag colour without waves or shading, always opaque. Unlike WavingFlag it does
// not clamp u and v, so callers should keep them within 0 to 1.
Argb NationFlagColour(int nation, float u, float v) {
  Rgb c = FlagColour(nation, u, v);
  return {1, c.r, c.g, c.b};
}

// A sprite's id is its index in s, so each position is fixed by the screens that use it. Known
// pictures are set first, each id once, because a second assignment would lose the earlier
// bitmap's pointer. A null entry marks an id still to be filled, so the filler loop has to come
// after all the others. hills needs at least one entry, since the first stands in for missing
// ones.
Bytes MakeMenuSprites(const std::vector<HillSpec>& hills) {
  ObjectBroker broker;
  std::vector<sBitmap*> s(479, nullptr);
  for (int i : {0, 2, 4, 5, 6, 7}) s[i] = White();
  s[1] = Background();
  s[3] = RimFrame(0.04f);
  s[8] = EntryButton(false);
  s[9] = EntryButton(true);
  for (int i = 0; i < 3; i++) s[10 + i] = TitleBar(i);
  // Each nation takes 16 consecutive ids, one per wave frame: nation 1 has 13 to 28 and nation 17
  // has 269 to 284. The block fits exactly between the title bar's last id, 12, and the frame at
  // 285.
  for (int nation = 1; nation <= 17; nation++)
    for (int f = 0; f < 16; f++) s[16 * nation - 3 + f] = WavingFlag(nation, f);
  s[285] = RimFrame(0.04f);
  s[286] = ShadowFrame();
  s[287] = RimFrame(0.1f);
  s[288] = FilledFrame();
  s[289] = Badge(kBlue, Glyph::Dot);
  s[290] = Badge(kBlue, Glyph::Plus);
  s[291] = Badge(kBlue, Glyph::Cross);
  s[292] = Badge(Hex(0xB87333), Glyph::Star);
  s[293] = Badge(Hex(0xA8B2BD), Glyph::Star);
  s[294] = Badge(Hex(0xE2B33C), Glyph::Star);
  s[295] = Arrow(false, false, false);
  s[296] = Arrow(false, true, false);
  s[297] = Arrow(true, false, false);
  s[298] = Arrow(true, true, false);
  s[299] = Arrow(true, false, true);
  s[300] = Arrow(true, true, true);
  s[301] = Arrow(false, false, true);
  s[302] = Arrow(false, true, true);
  s[308] = RoundButton(kSky, Glyph::Up, false);
  // In the rounded-square set the right-pointing pair comes first, the reverse of the round set at
  // 295 to 298.
  s[309] = RoundButton(kSky, Glyph::Up, true);
  s[312] = RoundButton(kRed, Glyph::Backspace, false);
  s[313] = RoundButton(kRed, Glyph::Backspace, true);
  s[328] = DialFace();
  s[329] = Pointer();
  s[330] = Capsule(64, 16, false);
  s[331] = Capsule(64, 16, true);
  s[332] = Knob();
  s[333] = SoftLine();
  // Buttons: back, forward, third, fourth, the roster's show, add, remove and show, each with its pressed image.
  const struct {
    int id;
    Rgb colour;
    Glyph glyph;
  } round[] = {{369, kRed, Glyph::Left}, {371, kGreen, Glyph::Right}, {373, kSky, Glyph::Dot},
               {375, kAmber, Glyph::Check}, {381, kGreen, Glyph::Check}, {383, kRed, Glyph::Cross},
               {385, kSky, Glyph::Dot}, {403, kSky, Glyph::Dot}, {405, kGreen, Glyph::Right},
               {407, kRed, Glyph::Left}, {409, kSky, Glyph::Dot}};
  for (const auto& b : round) {
    s[b.id] = RoundButton(b.colour, b.glyph, false);
    // Every entry claims two ids, so those in the table must be at least 2 apart.
    s[b.id + 1] = RoundButton(b.colour, b.glyph, true);
  }
  // The keyboard look (key caps) and the pad look (the pad's coloured face buttons); the next id is each
  // one's pressed image.
  s[414] = KeyCap(kRed, Glyph::Left, false);
  s[415] = KeyCap(kSky, Glyph::Plus, false);
  s[416] = KeyCap(kAmber, Glyph::Square, false);
  s[417] = KeyCap(kAmber, Glyph::Square, true);
  s[421] = KeyCap(kGreen, Glyph::Return, false);
  s[422] = KeyCap(kGreen, Glyph::Return, true);
  s[423] = RoundButton(kRed, Glyph::Cross, false);
  s[424] = RoundButton(kSky, Glyph::Square, false);
  s[425] = RoundButton(kAmber, Glyph::Up, false);
  s[426] = RoundButton(kGreen, Glyph::Check, false);
  s[427] = FocusMarker(false, false);
  s[428] = FocusMarker(true, false);
  s[431] = FocusMarker(false, true);
  // The list cursor's frame on its first and last row.
  s[429] = FocusMarker(false, false);
  s[430] = FocusMarker(false, false);
  for (int i = 0; i < 2; i++) {
    s[387 + i] = TickBox(false, i == 1);
    s[389 + i] = TickBox(true, i == 1);
  }
  s[396] = Stage(true);
  s[397] = Stage(false);
  s[434] = Badge(kAmber, Glyph::Star);
  s[435] = Badge(kOrange, Glyph::Star);
  s[436] = Badge(Hex(0xE2B33C), Glyph::Dot);
  s[437] = Badge(kGreen, Glyph::Check);
  // Past the end of the table the first hill is drawn again, but with its own i as the seed, so
  // the scenery around it still varies.
  for (int i = 0; i < 41; i++) s[438 + i] = HillPicture(hills[size_t(i) < hills.size() ? size_t(i) : 0], i);
  // Every other id: a quiet round badge, so that any sprite a screen asks for exists and has a pressed image.
  for (int i = 0; i < 479; i++)
    if (!s[i]) s[i] = Badge(i % 2 ? Hex(0x3E6FB0) : Hex(0x2A4B7C), i % 2 ? Glyph::Dot : Glyph::None);
  std::vector<SpritePicture> pictures;
  pictures.reserve(s.size());
  for (sBitmap* b : s) pictures.push_back(Picture(b));
  // The pictures are handed over in id order, as their position in the vector is what ties each
  // one to its id.
  return SheetOf(std::move(pictures), 4096);
}

void MenuSprites(DataSet& ds) {
  ds.Add(Pack::Main, "gfx/menu/menusprite_pl_pch.fin", MakeMenuSprites(HillTable(ds)));
}

}  // namespace larkdata
