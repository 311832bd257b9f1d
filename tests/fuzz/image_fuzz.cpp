// libFuzzer target: the image files (.bmp, .pic, .scl) as sLoadBitmap reads them from disk.
//
// The first byte picks the file type; the rest is the file. A .bmp must be refused without a fatal error.
// fuzz-options: -max_len=65536
#include <string>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_object.hpp"
#include "base/_start.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tools/pakfile.hpp"

namespace {

const char* const kTypes[] = {".bmp", ".pic", ".scl"};

void Broker() {
  static bool made = [] {
    sInitClasses();
    return true;
  }();
  (void)made;
}

// The bytes sBitmap::Save writes for an image of that format, as file type `type`.
std::vector<uint8_t> Saved(sInt format, sInt w, sInt h, int type) {
  sBitmap source;
  source.Create(sBF_ARGB8888, w, h, 1);
  for (sInt i = 0; i < w * h * 4; i++) source.Pixels[i] = sU8((i * 37) ^ (i >> 3));
  sBitmap image;
  image.CreateFrom(&source, format, false);
  const std::string path = lark_fuzz::WriteTemp(nullptr, 0, kTypes[type]);
  larkdata::Bytes bytes;
  std::string error;
  if (!image.Save(path.c_str()) || !larkdata::ReadFileBytes(path, bytes, error)) return {};
  bytes.insert(bytes.begin(), uint8_t(type));
  return bytes;
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  Broker();
  struct {
    const char* name;
    sInt format, w, h;
    int type;
  } seeds[] = {{"rgb24.bmp", sBF_RGB888, 12, 5, 0}, {"index8.bmp", sBF_INDEX8, 8, 8, 0},
               {"argb.pic", sBF_ARGB8888, 6, 3, 1},   {"argb.scl", sBF_ARGB8888, 4, 4, 2},
               {"dxt1.scl", sBF_DXT1, 8, 8, 2},       {"rgb565.scl", sBF_RGB565, 4, 2, 2}};
  for (const auto& s : seeds) {
    std::vector<uint8_t> bytes = Saved(s.format, s.w, s.h, s.type);
    if (!bytes.empty()) lark_fuzz::Seed(s.name, bytes);
  }
  for (const auto& f : lark_fuzz::DataSetFiles({".bmp", ".pic", ".scl"})) {
    if (f.bytes.size() > 65535) continue;
    std::vector<uint8_t> bytes(f.bytes);
    const std::string& n = f.name;
    bytes.insert(bytes.begin(), uint8_t(n.ends_with(".bmp") ? 0 : n.ends_with(".pic") ? 1 : 2));
    lark_fuzz::Seed(f.name, bytes);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Broker();
  const std::string path = "$" + lark_fuzz::WriteTemp(data + 1, size - 1, kTypes[data[0] % 3]);
  if (data[0] % 3 == 0) {
    // A .bmp is a user's file: the reader refuses it, a fatal here is a fault.
    sBitmap bitmap;
    sLoadBitmap(&bitmap, path.c_str());
  } else {
    lark_fuzz::Refusable([&] {
      sBitmap* bitmap = new sBitmap;
      lark_fuzz::Refusable([&] { sLoadBitmap(bitmap, path.c_str()); });
      bitmap->Release();
    });
  }
  sStream empty;
  sTheBroker->Load(empty);  // empties the save table a refused load left behind
  return 0;
}
