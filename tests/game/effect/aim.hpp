// The camera of the effect object's device tests: at pos, looking at target.
#pragma once

#include "base/render/view.hpp"
#include "game/effect/scenefx.hpp"

namespace lark_test {

inline void Aim(sViewParams& vp, const sVec3& pos, const sVec3& target) {
  sVec3 d = sfx::Sub(target, pos);
  d.Normalize();
  vp.Pos = pos;
  vp.Rot.LookDir(d);
}

}  // namespace lark_test
