// The options words the session reads, in one place.
#pragma once

#include "game/loadsave.hpp"

// The hill model variant (0 "pcl", 1 "pch", 2 "ps2"): row word 0 of the graphics preset.
inline sInt sOptLevelDetail(const sOptions& o) { return o.rowWord0 > 2 ? 2 : sInt(o.rowWord0); }
// The detail value 0..1 (banners, flags, trees' thinning): pair 3.
inline sF32 sOptDetail(const sOptions& o) { return o.pairs[3].value; }
// The crowd's amount 0..1 (0 no crowd): pair 2.
inline sF32 sOptAudience(const sOptions& o) { return o.pairs[2].on ? o.pairs[2].value : 0.0f; }
// The initial view mode 0..3: word 19.
inline sInt sOptViewMode(const sOptions& o) { return sInt(o.values19[0] & 3); }
// Presentation of single jumps: word 17.
inline sBool sOptPresentation(const sOptions& o) { return o.gameSwitch17 != 0; }
// Early replay of a human jump: word 15.
inline sBool sOptReplay(const sOptions& o) { return o.switch15 != 0; }
// The post-processing glow: row word 4.
inline sBool sOptPostProcessing(const sOptions& o) { return o.rowWord4 != 0; }
// The commentator's switch: pair 1.
inline sBool sOptCommentator(const sOptions& o) { return o.pairs[1].on != 0; }
