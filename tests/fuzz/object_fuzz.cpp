// libFuzzer target: object files, read by the broker with every class the game registers.
//
// Loading an input may leave no object alive: a file that loads objects which are never freed (a reference
// cycle) is a fault here, although LeakSanitizer sees them through the broker's list of live objects.
// fuzz-options: -max_len=65536
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_object.hpp"
#include "base/_start.hpp"
#include "tests/base/bitmap/compress_record.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

sBroker& Broker() {
  static sBroker* broker = [] {
    sInitClasses();
    return sTheBroker;
  }();
  return *broker;
}

std::vector<uint8_t> SaveImage(sObject* root) {
  std::vector<uint8_t> image(1 << 20);
  sStream s(static_cast<void*>(image.data()), sInt(image.size()));
  if (!Broker().Save(s, root)) return {};
  image.resize(size_t(s.Pos()));
  return image;
}

sInt Live() { return Broker().ObjectCount - Broker().ClassCount; }

void LoadOnce(const uint8_t* data, size_t size) {
  lark_fuzz::Refusable([&] {
    sStream s(static_cast<const void*>(data), sInt(size));
    if (sObject* o = Broker().Load(s)) o->Release();
  });
  sStream empty;
  Broker().Load(empty);  // empties the save table a refused load left behind
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  sBroker& b = Broker();
  // One default object of every registered class in one list, then a tree that shares an object.
  sList* all = new sList;
  for (sInt i = 0; i < b.ClassCount; i++) {
    sObject* o = b.Create(b.Classes[i]->GetClassId());
    all->PushBack(o);
    o->Release();
  }
  lark_fuzz::Seed("every_class", SaveImage(all));
  all->Release();

  sList* root = new sList;
  sList* shared = new sList;
  sBitmap* image = new sBitmap;
  image->Create(sBF_INDEX8, 8, 4, 1);
  for (sInt i = 0; i < 32; i++) image->Pixels[i] = sU8(i * 7);
  shared->PushBack(image);
  root->PushBack(shared);
  root->PushBack(shared);
  root->Set(root->Count, nullptr);
  lark_fuzz::Seed("shared_tree", SaveImage(root));
  image->Release();
  shared->Release();
  root->Release();

  // A COMPRESS image in a file of its own.
  std::vector<sU8> record = lark_test::CompressRecord(4, 4, std::vector<sU8>(1024, 9), std::vector<sU8>(16, 3));
  std::vector<uint8_t> file;
  for (sU32 v : {0xDEADBEEFu, 1u, 1u, 0u, sCID_BMAP, sCID_BMAP}) {
    for (int i = 0; i < 4; i++) file.push_back(uint8_t(v >> (8 * i)));
  }
  file.insert(file.end(), record.begin(), record.end());
  for (int i = 0; i < 4; i++) file.push_back(uint8_t(0xBADC0DEDu >> (8 * i)));
  lark_fuzz::Seed("compress", file);

  for (const auto& f : lark_fuzz::DataSetFiles({""})) {
    const bool object = f.bytes.size() >= 4 && f.bytes.size() <= 65536 &&
                        ((f.bytes[0] == 0xEF && f.bytes[1] == 0xBE && f.bytes[2] == 0xAD && f.bytes[3] == 0xDE) ||
                         (f.bytes[0] == 'B' && f.bytes[1] == 'M' && f.bytes[2] == 'A' && f.bytes[3] == 'P'));
    if (object) lark_fuzz::Seed(f.name, f.bytes);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sInt before = Live();
  LoadOnce(data, size);
  // Objects a class makes once and keeps (prototypes' parts, caches) do not grow on a second load.
  if (Live() > before) {
    const sInt once = Live();
    LoadOnce(data, size);
    if (Live() > once) {
      std::fprintf(stderr, "fuzz: objects left alive after the input (%d, then %d)\n", once - before, Live() - once);
      sSetLogSink(nullptr);  // the report to stderr
      Broker().ReportUnreleased();
      std::abort();
    }
  }
  return 0;
}
