// The advertising banners along the outrun: their set-up from the hill's key-0 object records, the shared
// cloth material on a 256 x 256 render target, and the texts about the current jumper drawn into it.
#include "base/_effect.hpp"
#include "base/_object.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/device.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/cockpit/hud_common.hpp"
#include "game/effect.hpp"
#include "game/effect/scenefx.hpp"
#include "game/game/options.hpp"
#include "game/loadsave/leveldata.hpp"
#include "game/menu.hpp"
#include "game/skijumper.hpp"

using hud::kBlack;
using hud::Text;

namespace {

constexpr sF32 kPi = 3.14159265f;
constexpr sU32 kRed = 0xFFFF0000u, kBlue = 0xFF0000CFu, kHeart = 0xAFFF0000u;
constexpr sInt kBannerFont = 7;
// Each step moves a cloth's sway clock on by 10, so a new banner starts 200 units into its motion.
constexpr sInt kSettleSteps = 20;
constexpr sU32 kBannerSeed = 0x6B8A2D31u;

// A null string counts as length 0, so callers need no test of their own.
sInt Length(const sChar16* s) {
  sInt n = 0;
  while (s && s[n]) n++;
  return n;
}

}  // namespace

// Releases what an earlier call made, so it may run again for a new hill. The material is made
// even without a device or scene; only the target and the cloths depend on those.
void sEffect::InitBanners() {
  ReleaseBanners();
  if (sDX.Device) {
    bannerTarget = new sTexture;
    // The target is optional: when it can't be created the material simply gets no texture, and
    // DrawBannerTexts returns before drawing.
    if (!CreateRenderTarget(bannerTarget, 256, 256, 1, sRTF_TEXTURE | sRTF_SOFTFAIL)) SafeRelease(bannerTarget);
  }
  bannerMaterial = new GSMultiMtrl;
  bannerMaterial->Mode = 3;
  bannerMaterial->Layer = 119;
  if (bannerTarget) bannerMaterial->SetTexture(0, bannerTarget);
  bannerMaterial->TexWord[0] = 0x104;
  bannerMaterial->Flags = 0x4009;
  bannerMaterial->SetupStates(1);
  if (!scene) return;
  scene->bannerCount = 0;
  const sLevelData* level = game ? game->level : nullptr;
  const sOptions* opt = game && game->setup ? game->setup->options : nullptr;
  // bannerCount is already 0 here, so a return leaves no banners. Missing options don't prevent
  // banners; with options, the detail must lie above 0.1.
  if (!level || !game->banners || (opt && !(sOptDetail(*opt) > 0.1f))) return;
  const sInt count = level->CountObjects(0);
  // BuildBanner indexes scene->banners without a check of its own, so a hill may hold at most
  // sFX_BANNERS key-0 objects.
  sVERIFY(count <= sFX_BANNERS);
  // The cloths draw their many random values from a state of their own (seeded from the shared one), so
  // that putting banners up does not shift the session's later draws.
  const sU32 shared = sRandomState();
  sSetRandomSeed(shared ^ kBannerSeed);
  sInt at = 0;
  for (sInt i = 0; i < count; i++) {
    const sLevelKeyRecord* r = level->FindNextObject(0, at);
    if (!r) break;
    sMatrix3 rot;
    // BuildBanner uses only row 0 of this rotation, as the direction from one pole to the other.
    rot.FromEuler(r->Vec.x + kPi, r->Vec.y, r->Vec.z);
    BuildBanner(r->Pos, rot);
  }
  // The early break in the loop also arrives here, so the private seed is not left active for the
  // rest of the session.
  sSetRandomSeed(shared);
  // Makes the next successful DrawBannerTexts pick new texts; those picks come from the shared
  // random state restored above.
  bannerReshuffle = 1;
}

// Puts the poles 2 units to either side of pos along side: with pos.x = 10 and side (1, 0, 0) they
// stand at x = 12 and x = 8.
void sEffect::BuildBanner(const sVec3& pos, const sMatrix3& rot) {
  Banner& b = scene->banners[scene->bannerCount];
  const sVec3 side = rot.GetRow(0);
  const sVec3 up = {0, 1, 0};  // row 1 of the poles' identity frames
  b.Init(sfx::Add(pos, sfx::Mul(side, 2.0f)), sfx::Sub(pos, sfx::Mul(side, 2.0f)), up, up);
  // Must follow Init, which sets frame to 0. A random start keeps neighbouring banners from
  // sharing one point of the sway clock.
  b.frame = sRandomN(65536);
  // Taken before bannerCount goes up: banners 0 to 3 show rows 0 to 3 of the target, and banner 4
  // shows row 0 again.
  b.row = scene->bannerCount % 4;
  b.material = bannerMaterial;
  scene->bannerCount++;
  // Settles the cloth without wind, so that it already sags between its poles when first drawn.
  for (sInt i = 0; i < kSettleSteps; i++) b.Step({0, 0, 0});
}

// The cloths only borrow the shared material, so their pointers are cleared before it is released.
// Works without a scene and on a set that was never made.
void sEffect::ReleaseBanners() {
  if (scene) {
    scene->bannerCount = 0;
    for (Banner& b : scene->banners) b.material = nullptr;
  }
  SafeRelease(bannerMaterial);
  SafeRelease(bannerTarget);
}

// Tries the front end's table, then the set-up's name, then the hill data's, then an empty string.
// The set-up's name is returned in a static buffer that a later call may overwrite, so use it
// before calling again.
const sChar16* sEffect::BannerHillName() const {
  const sInt hill = game && game->setup ? game->setup->hill : -1;
  if (sTheMain.menu && hill >= 0 && hill < sHILL_COUNT && sTheMain.menu->hillInfo[hill].name[0])
    return sTheMain.menu->hillInfo[hill].name;
  // Without the front end's table: the set-up's hill name, else the hill data's.
  static sChar16 name[64];
  const sChar* own = game && game->setup ? game->setup->hillName : nullptr;
  if (!own || !own[0]) return game && game->level ? game->level->Name : u"";
  sInt i = 0;
  // Going through sU8 keeps a byte above 127 from being sign-extended: 0xE4 becomes 0x00E4.
  // Stopping at 63 leaves room for the terminator.
  for (; own[i] && i < 63; i++) name[i] = sChar16(sU8(own[i]));
  name[i] = 0;
  return name;
}

// With a first name of 2 letters and a last name of 5, both results are the last name. If both are
// shorter than 3, name is the last and second the first. Without a jumper both are empty strings.
void sEffect::BannerNames(const sChar16** name, const sChar16** second) const {
  const sJumper* j = game ? game->currentJumper : nullptr;
  const sChar16* first = j ? j->FirstName : u"";
  const sChar16* last = j ? j->LastName : u"";
  *name = Length(first) >= 3 ? first : last;
  *second = Length(last) >= 3 ? last : first;
}

void sEffect::DrawBannerTexts() {
  mFont* f = hud::Font(kBannerFont);
  if (!f || !insertSheet || !bannerTarget) return;
  // Each row picks independently, so texts may repeat. The return above comes first, so a pending
  // reshuffle waits until font, sheet and target exist.
  if (bannerReshuffle)
    for (sInt& k : bannerKinds) k = sRandomN(6);
  bannerReshuffle = 0;
  sViewParams p;
  p.Init();
  p.ClearColor = 0x00FFFFFFu;
  p.ClearFlags = 3;
  // A refused pass has nothing to close; from here on the function must reach sEndPassView.
  if (!sAddPassView(p, bannerTarget)) return;
  // Both are mapped onto the target as a 1024 x 768 screen: the rows' 200 x 200 units fill its 256 pixels.
  // The mapping is read when the records are drawn, so it stays: the sheet and the font draw into targets only.
  insertSheet->SetScreenRect(0, 0, 1024, 768);
  f->SetScreenRect(0, 0, 1024, 768);
  const sChar16 *name, *second;
  BannerNames(&name, &second);
  const sChar16* hill = BannerHillName();
  sChar16 t[160];
  for (sInt r = 0; r < 4; r++) {
    const sInt kind = bannerKinds[r];
    const sF32 y0 = 50.0f * sF32(r);
    sF32 scale = 1.0f;
    // In these kinds the name shares its line with other words. It is measured at scale 1, and
    // from a width of 100 the row shrinks to 0.8.
    if (kind == 0 || kind == 1 || kind == 5) {
      f->SetScale(1.0f);
      if (f->GetTextWidth(name) >= 100.0f) scale = 0.8f;
    }
    f->SetScale(scale);
    switch (kind) {
      case 0: {
        // t first holds the whole line to find its centred start, then only the part after the
        // name, so that the two can have different colours.
        sSPrintFW(t, 160, u"%s %s", name, Text(183));
        const sF32 x = 100.0f - 0.5f * f->GetTextWidth(t);
        sSPrintFW(t, 160, u" %s", Text(183));
        f->DrawText(x, y0 + 9, name, kRed);
        f->DrawText(x + f->GetTextWidth(name), y0 + 9, t, kBlack);
        f->DrawTextCentered(100, y0 + 27, Text(184), kBlack);
        break;
      }
      case 1: {
        // Set before measuring, because the widths below must be those of the enlarged text.
        f->SetScale(1.5f * scale);
        const sF32 wi = f->GetTextWidth(u"I"), wn = f->GetTextWidth(name);
        // Centres letter, a 32-wide gap and name on x = 100. With wi = 8 and wn = 60, x is 50 and
        // end 58; the 50-wide sprite spans 46 to 96 and the name starts at 90, so it overlaps both
        // neighbours a little.
        const sF32 x = 100.0f - 0.5f * (wi + 32.0f + wn), end = x + wi;
        f->DrawText(x, y0 + 15, u"I", kBlack);
        insertSheet->AddSprite(2, end - 12.0f, y0, end + 38.0f, y0 + 50.0f, kHeart, 0.5f, 0, 0, 1, 1, 0, 0, 1, 1);
        f->DrawText(end + 32.0f, y0 + 15, name, kBlack);
        break;
      }
      case 2:
        f->DrawTextCentered(100, y0 + 9, hill, kBlue);
        f->DrawTextCentered(100, y0 + 27, Text(185), kBlack);
        break;
      case 3:
        f->DrawTextCentered(100, y0 + 9, Text(186), kBlack);
        f->DrawTextCentered(100, y0 + 27, hill, kBlue);
        break;
      case 4: {
        sSPrintFW(t, 160, u"%s %s", name, second);
        // A line wider than the row's 200 units falls back to the second name alone.
        f->DrawTextCentered(100, y0 + 9, f->GetTextWidth(t) > 200.0f ? second : t, kRed);
        f->DrawTextCentered(100, y0 + 27, Text(187), kBlack);
        break;
      }
      default: {
        sSPrintFW(t, 160, u"%s ", Text(188));
        const sF32 wt = f->GetTextWidth(t), wn = f->GetTextWidth(name);
        // The upper line is centred on 60 and the lower one ends at 140 plus half the name. With
        // wt = 40 and wn = 60 the upper line runs from 10 to 110 and the lower one ends at 170.
        const sF32 x = 60.0f - 0.5f * (wt + wn);
        f->DrawText(x, y0 + 9, t, kBlack);
        f->DrawText(x + wt, y0 + 9, name, kRed);
        const sF32 end = 140.0f + 0.5f * wn;
        f->DrawText(end - f->GetTextWidth(Text(189)), y0 + 27, Text(189), kBlack);
        break;
      }
    }
    insertSheet->AddSprite(0, 4, y0 + 4, 196, y0 + 46, kBlack, 0.95f, 0, 0, 1, 1, 0, 0, 1, 1);
    insertSheet->AddSprite(1, 0, y0, 200, y0 + 50, hud::kWhite, 0.95f, 0, 0, 1, 1, 0, 0, 1, 1);
  }
  // The font comes from hud::Font and keeps its scale, so the last row's setting is undone.
  f->SetScale(1.0f);
  f->Flush(0);
  insertSheet->Flush(0);
  sEndPassView();
}
