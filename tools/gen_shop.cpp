// The shop catalogue: the item files of "gamedata/shop/" (UTF-16 from the plain-text sources in data/shop/),
// the shop sprite sets with the item pictures and their name list "gfx/shopsprite.txt".
#include "tools/gen_shop.hpp"

#include "tools/dataset.hpp"
#include "tools/gen_shop_pictures.hpp"

namespace larkdata {

const std::vector<std::string>& ShopSources() {
  static const std::vector<std::string> list = {
      "shop/ort_u.txt",          "shop/anzuege_pl_u.txt", "shop/skier_pl_u.txt",  "shop/bindungen_pl_u.txt",
      "shop/brillen_pl_u.txt",   "shop/handschuhe_pl_u.txt", "shop/helme_pl_u.txt", "shop/schuhe_pl_u.txt",
      "shop/gesichter_u.txt",    "shop/masken_pl_u.txt",  "shop/nummern_u.txt", "shop/texturkoordinaten.txt",
  };
  return list;
}

void ShopCatalogue(DataSet& ds) {
  for (const std::string& source : ShopSources()) {
    Bytes text = ds.Source(source);
    if (source == "shop/texturkoordinaten.txt") {  // 8-bit text
      ds.Add(Pack::Main, "gamedata/" + source, text);
      continue;
    }
    ds.Add(Pack::Main, "gamedata/" + source, Utf16Text(std::string(text.begin(), text.end())));
  }
  // One sprite path a line; line i names material i of the shop sprite sets.
  const std::string names = ShopSpriteList();
  ds.Add(Pack::Main, "gfx/shopsprite.txt", Bytes(names.begin(), names.end()));
}

void ShopFiles(DataSet& ds) {
  ShopCatalogue(ds);
  const Bytes layout = ds.Source("shop/texturkoordinaten.txt");
  // The menu's, the winter game's and the summer game's sets show the same pictures.
  const Bytes set = MakeShopSpriteSet(ReadBodyLayout(std::string(layout.begin(), layout.end())));
  for (const char* name : {"gfx/shopsprite_pch_menu.fin", "gfx/shopsprite_pch.fin", "gfx/shopsprite_pch_sommer.fin"})
    ds.Add(Pack::Main, name, set);
}

}  // namespace larkdata
