// The performance overlay: the renderer's statistics of the previous frame as 20 labelled bars at the bottom
// of the screen, and a strip of the frame's timing markers. Code in base/perform.cpp.
#pragma once

#include <vector>

#include "base/_object.hpp"

class GSMultiMtrl;
class sGeometry;
class sBitmapFont;
struct sFrameStats;

// One bar as Draw lays it out: the label text, the value and maximum (both divided by 1000 for maxima of
// 1000000 or more), whether the value is above the maximum, and the bar's length in pixels.
struct sPerformBar {
  sChar Label[48];
  sU32 Value, Max;
  sBool Over;
  sInt Length;
};

struct sPerformCounter {
  const sChar* Label;
  sInt Column, Row;  // row 0 is the lowest
  sInt Counter;      // word of the statistics block
  sU32 Max;
};
constexpr sInt sPERFORM_COUNTERS = 20;
extern const sPerformCounter sPerformCounters[sPERFORM_COUNTERS];

class sPerform : public sObject {
 public:
  // Loads "%sfontdebug13_pch.scl" and "%sfontdebug20_pch.scl" from the folder; a missing font is fatal.
  explicit sPerform(const sChar* fontFolder);
  ~sPerform() override;

  // Queues the panel for the previous frame's statistics (CopyFrameStats).
  void Draw();
  // The same for a given statistics block.
  void DrawStats(const sFrameStats& stats);
  // Two triangles of one colour into the overlay's geometry (pixels; depth z).
  void DrawRect(sU32 colour, sInt x0, sInt y0, sInt x1, sInt y1, sF32 depth);
  // The label, scale and bar length of one counter for a bar of innerWidth pixels.
  static void MeasureBar(const sPerformCounter& c, sU32 value, sInt innerWidth, sPerformBar* out);

  GSMultiMtrl* Materials[2] = {};
  sGeometry* Geometries[2] = {};
  sBitmapFont* Fonts[2] = {};  // 13 and 20 pixels

 private:
  struct Quad {
    sF32 x, y, z;
    sU32 c;
    sF32 u, v;
  };
  std::vector<Quad> quads_;  // four corners per rectangle
};
