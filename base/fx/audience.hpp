// The audience effect (behind _effect.hpp).
#pragma once

#include "base/_effect.hpp"
#include "base/model/animscript.hpp"

// The crowd: billboards whose texture holds eight animated poses of a skinned spectator.
class sFxAudience : public sFx {
 public:
  explicit sFxAudience(const sChar* script);
  ~sFxAudience() override;
  sBool Init() override;
  void Draw() override;
  void Draw2() override;
  void Tick(sInt step) override;
  virtual void Spare11() {}

  // Atlas cell k (0-7) of the 4 x 2 texture, as the instance's texture offset.
  static void SetCell(sBillboardVertex& v, sInt cell);

  sChar ScriptName[256] = {};
  sU32 spawnId = 0;
  sU32 meshIdBase = 0x1301;
  sInt keepFraction = 0x10000;
  sInt refreshPeriod = 1;
  sInt resolution = 0;
  sInt look = 0;
  sF32 lookTarget[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  sF32 sizeBase = 1.5f;
  sF32 sizeSpread = 0.2f;
  sInt TextureParam = 30;
  sInt TextureFlag = 1;
  sU32 lightSelection = 0x80000000;
  sInt Redraw = 1;

  sInt Frame = 0;
  sBillboardSet* Billboards = nullptr;
  sInt FirstSlot = 0;
  sAnimationScript Script;
  sAnimCursor Cursors[8];
  sInt Pending[8] = {};  // step time not yet given to the cursors
  sInt InstanceCount = 0;
  sBillboardVertex* Instances = nullptr;
  sF32 Extent[8][2] = {};
  sF32 Margin[2] = {0.0f, 0.0f};
  sInt Bones[8] = {};
  sBool Ready = false;
};
