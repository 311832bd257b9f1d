// The generators of the free data set, in the order of their files in the packfiles. Each entry: name, function,
// and the files or folders below data/ it reads. See tools/dataset.hpp for how to add one.
#include "tools/dataset.hpp"
#include "tools/gen_figure.hpp"
#include "tools/gen_career.hpp"
#include "tools/gen_effectsprites.hpp"
#include "tools/gen_fonts.hpp"
#include "tools/gen_fx.hpp"
#include "tools/gen_gameobjects.hpp"
#include "tools/gen_hillfx.hpp"
#include "tools/gen_hills.hpp"
#include "tools/gen_cockpit.hpp"
#include "tools/gen_crew.hpp"
#include "tools/gen_menuscene.hpp"
#include "tools/gen_menusprites.hpp"
#include "tools/gen_screens.hpp"
#include "tools/gen_shop.hpp"
#include "tools/gen_sound.hpp"
#include "tools/gen_sprites.hpp"
#include "tools/gen_texts.hpp"
#include "tools/gen_video.hpp"
#include "tools/gen_voices.hpp"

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
      {"about", About, {"larkfell.txt"}},
      {"sounds", Sounds},
      {"videos", Videos},
      {"career", CareerFiles,
       {"career/trainers.txt", "career/technicians.txt", "career/events.txt", "career/sponsors.txt",
        "career/waxes.txt"}},
      {"jumpers", JumperFiles, {"career/computer_jumpers.txt", "career/default_humans.txt"}},
      {"hills", HillInfo, {"career/hills.txt"}},
      {"levels", HillLevels, {"career/hills.txt"}},
      {"hilleffects", HillEffectSets, {"career/hills.txt"}},
      {"fonts", Fonts, FontSources()},
      {"figures", Figures, {"shop/texturkoordinaten.txt"}},
      {"effects", FxFiles},
      {"gameobjects", GameObjectFiles},
      {"shop", ShopFiles, ShopSources()},
      {"sprites", MainSprites},
      {"cockpitsprites", CockpitSprites},
      {"menusprites", MenuSprites, {"career/hills.txt"}},
      {"menuscene", MenuScene},
      {"effectsprites", EffectSprites},
      {"startcrew", StartCrewFiles},
      {"texts", IngameTexts, {"texts/ingame.txt"}},
      {"loadpictures", LoadPictures, {kScreenFontBold, kScreenFontPlain}},
      {"voices", CommentatorVoices, {"voice/de.txt", "voice/en.txt"}},
      {"tutorial", TutorialVoices, {"tutorial/en.txt"}},
  };
  return list;
}

}  // namespace larkdata
