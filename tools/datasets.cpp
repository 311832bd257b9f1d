// The generators of the free data set, in the order they run. See tools/dataset.hpp for how to add one.
#include "tools/dataset.hpp"
#include "tools/gen_sound.hpp"

#include "tools/gen_sound.hpp"

namespace larkdata {
namespace {

// "larkfell.txt": a short text about the data set, the first file the game can read from its packfiles.
void About(DataSet& ds) {
  Bytes text = ds.Source("larkfell.txt");
  ds.Add(Pack::Main, "larkfell.txt", Utf16Text(std::string(text.begin(), text.end())));
}

// The game's and the menu's sample banks and the menu music, synthesized (tools/gen_sound.cpp). PCM packs
// best with 'k' (trying 'b' as well only doubles the time); Vorbis data do not shrink further: stored.
void Sounds(DataSet& ds) {
  ds.Add(Pack::Main, "sound/soundgame_pch.snd", GenWriteSoundBank(GenGameSoundBank()), Method::Range);
  ds.Add(Pack::Main, "sound/soundmenu_pch.snd", GenWriteSoundBank(GenMenuSoundBank()), Method::Range);
  for (const auto& name : GenMusicNames()) {
    Bytes music = GenMusic(name);
    if (music.empty()) throw DataError("cannot encode " + name);
    ds.Add(Pack::Main, name, std::move(music), Method::Stored);
  }
}

}  // namespace

const std::vector<Generator>& Generators() {
  static const std::vector<Generator> list = {
      {"about", About},
      {"sounds", Sounds},
  };
  return list;
}

}  // namespace larkdata
