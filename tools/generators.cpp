// The generators of the free data set, in the order they run. See tools/dataset.hpp for how to add one.
#include "tools/dataset.hpp"
#include "tools/gen_figure.hpp"
#include "tools/gen_career.hpp"
#include "tools/gen_sound.hpp"
#include "tools/gen_video.hpp"

namespace larkdata {
namespace {

// "larkfell.txt": a short text about the data set, the first file the game can read from its packfiles.
void About(DataSet& ds) {
  Bytes text = ds.Source("larkfell.txt");
  ds.Add(Pack::Main, "larkfell.txt", Utf16Text(std::string(text.begin(), text.end())));
}

}  // namespace

const std::vector<Generator>& Generators() {
  static const std::vector<Generator> list = {
      {"about", About},
      {"sounds", Sounds},
      {"videos", Videos},
      {"figures", Figures},
      {"career", CareerFiles},
      {"jumpers", JumperFiles},
      {"hills", HillInfo},
  };
  return list;
}

}  // namespace larkdata
