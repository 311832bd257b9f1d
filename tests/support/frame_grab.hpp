// Test helpers for pixel tests on the OpenGL device: a draw-record callback that point-samples the back
// buffer before the present, and reference images as binary PPM files.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/render/device.hpp"
#include "base/render/frame.hpp"

namespace lark_test {

// Every kStep-th pixel of an 800 x 600 back buffer, row by row; Configure takes another step and band of rows.
struct FrameGrab {
  static constexpr int kStep = 4, kW = 800 / kStep, kH = 600 / kStep;
  static inline std::vector<DWORD> pixels;
  static inline int step = kStep, top = 0, width = kW, height = kH;

  // Every step-th pixel of the rows top .. top + rows - 1.
  static void Configure(int everyStep, int firstRow, int rows) {
    step = everyStep, top = firstRow, width = 800 / everyStep, height = rows / everyStep;
  }
  static void Reset() { Configure(kStep, 0, 600); }

  static void Callback(sDrawRecord*) {
    IDirect3DSurface9* s = nullptr;
    sDX.Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
    D3DLOCKED_RECT lr;
    pixels.assign(size_t(width) * height, 0);
    if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
          pixels[size_t(y) * width + x] = reinterpret_cast<const DWORD*>(
              static_cast<BYTE*>(lr.pBits) + size_t(top + y * step) * lr.Pitch)[x * step];
      s->UnlockRect();
    }
    s->Release();
  }

  // Queues the grab as the last record of the open view's layer.
  static void Queue() {
    sDrawRecord* cb = AllocDrawRecord(0);
    cb->Kind = sDR_CALLBACK;
    cb->Priority = 253;
    cb->Callback = Callback;
  }

  // The pixel at screen position x, y (inside the grabbed band).
  static DWORD At(int x, int y) { return pixels[size_t((y - top) / step) * width + x / step]; }
};

// Every step-th pixel of a whole grabbed frame (FrameGrab::Configure(1, 0, 600)), row by row.
inline std::vector<DWORD> SampledGrab(int step) {
  std::vector<DWORD> out;
  for (int y = 0; y < 600; y += step)
    for (int x = 0; x < 800; x += step) out.push_back(FrameGrab::At(x, y));
  return out;
}

inline void WritePpm(const std::string& path, int w, int h, const std::vector<DWORD>& px);

// The whole grabbed frame as NAME.ppm in the folder LARK_SHOTS names, for looking at (nothing without it).
inline void WriteShot(const std::string& name) {
  const char* dir = std::getenv("LARK_SHOTS");
  if (dir && *dir) WritePpm(std::string(dir) + "/" + name + ".ppm", 800, 600, FrameGrab::pixels);
}

inline bool ReadPpm(const std::string& path, int w, int h, std::vector<DWORD>& out) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int fw = 0, fh = 0, max = 0;
  if (!(f >> magic >> fw >> fh >> max) || magic != "P6" || fw != w || fh != h) return false;
  f.get();
  out.assign(size_t(w) * h, 0);
  for (DWORD& p : out) {
    unsigned char rgb[3];
    if (!f.read(reinterpret_cast<char*>(rgb), 3)) return false;
    p = 0xFF000000u | (DWORD(rgb[0]) << 16) | (DWORD(rgb[1]) << 8) | rgb[2];
  }
  return true;
}

inline void WritePpm(const std::string& path, int w, int h, const std::vector<DWORD>& px) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  for (DWORD p : px) {
    char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
    f.write(rgb, 3);
  }
}

// Pixels whose red, green or blue differ from the reference by more than tolerance.
inline int PixelsOff(const std::vector<DWORD>& got, const std::vector<DWORD>& ref, int tolerance) {
  int off = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); i++) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((got[i] >> s) & 0xFF) - int((ref[i] >> s) & 0xFF)) > tolerance) {
        off++;
        break;
      }
  }
  return off;
}

// True when LARK_UPDATE_FIXTURES=1 asks tests to write their references instead of comparing.
inline bool UpdateFixtures();

// Compares a grabbed frame with its reference image: the count of pixels off by more than 8, -1 when the
// reference was written instead (LARK_UPDATE_FIXTURES=1), -2 when it cannot be read.
inline int CompareWithReference(const std::string& path, int w, int h, const std::vector<DWORD>& frame) {
  if (UpdateFixtures()) {
    WritePpm(path, w, h, frame);
    return -1;
  }
  std::vector<DWORD> ref;
  if (!ReadPpm(path, w, h, ref)) return -2;
  return PixelsOff(frame, ref, 8);
}

// True when LARK_UPDATE_FIXTURES=1 asks tests to write their references instead of comparing.
inline bool UpdateFixtures() {
  const char* update = std::getenv("LARK_UPDATE_FIXTURES");
  return update && *update == '1';
}

// Pixels of a w x h picture off its reference file (PixelsOff); every pixel when the file cannot be read.
// With UpdateFixtures() the picture is written as the reference instead (0 off).
inline int OffReference(const std::string& path, int w, int h, const std::vector<DWORD>& got, int tolerance) {
  if (UpdateFixtures()) {
    WritePpm(path, w, h, got);
    return 0;
  }
  std::vector<DWORD> ref;
  if (!ReadPpm(path, w, h, ref)) return w * h;
  return PixelsOff(got, ref, tolerance);
}

}  // namespace lark_test
