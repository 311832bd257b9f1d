// The shop catalogue: the item files of "gamedata/shop/" (UTF-16 from the plain-text sources in data/shop/)
// and the shop sprite name list "gfx/shopsprite.txt".
#include "tools/gen_shop.hpp"

#include "tools/dataset.hpp"

namespace larkdata {

const std::vector<std::string>& ShopSources() {
  static const std::vector<std::string> list = {
      "shop/ort_u.txt",          "shop/anzuege_pl_u.txt", "shop/skier_pl_u.txt",  "shop/bindungen_pl_u.txt",
      "shop/brillen_pl_u.txt",   "shop/handschuhe_pl_u.txt", "shop/helme_pl_u.txt", "shop/schuhe_pl_u.txt",
      "shop/gesichter_u.txt",    "shop/masken_pl_u.txt",  "shop/nummern_u.txt", "shop/texturkoordinaten.txt",
  };
  return list;
}

void ShopFiles(DataSet& ds) {
  for (const std::string& source : ShopSources()) {
    Bytes text = ds.Source(source);
    if (source == "shop/texturkoordinaten.txt") {  // 8-bit text
      ds.Add(Pack::Main, "gamedata/" + source, text);
      continue;
    }
    ds.Add(Pack::Main, "gamedata/" + source, Utf16Text(std::string(text.begin(), text.end())));
  }
  // One sprite path a line; line i names material i of the shop sprite sets. The catalogue names no item
  // images yet, so the list holds the bib's blank only.
  std::string names = "gfx/shop/leer.bmp\n";
  ds.Add(Pack::Main, "gfx/shopsprite.txt", Bytes(names.begin(), names.end()));
}

}  // namespace larkdata
