// Reading, placing and drawing the start crew.
#include "game/startcrew.hpp"

#include <algorithm>

#include "base/_clock.hpp"
#include "base/_file.hpp"
#include "base/_object.hpp"
#include "base/_tokenizer.hpp"
#include "base/_util.hpp"
#include "base/bone/painter.hpp"
#include "base/render/frame.hpp"
#include "base/render/view.hpp"
#include "game/effect.hpp"
#include "game/effect/hillpoints.hpp"
#include "game/effect/scenefx.hpp"
#include "game/loadsave/leveldata.hpp"
#include "game/main.hpp"

namespace {

// These token types share one switch with the tokenizer's own sTOK_ values, so the two sets must
// not overlap.
enum { kFile = 100, kObject, kAnim, kSemicolon };
constexpr sInt kFrameMs = 40;  // the file's times are frames of 25 per second

[[noreturn]] void Wrong() { sFatal("error reading startcrew.txt"); }

// Takes the current token and moves past it, so calls in a row read the numbers of a record in
// order; a token that is not an integer is fatal.
sInt Int(sTokenizer& tok) {
  if (tok.Type != sTOK_INT) Wrong();
  const sInt v = tok.IntValue;
  tok.Next();
  return v;
}

void EndOfRecord(sTokenizer& tok) {
  if (tok.Type != kSemicolon) Wrong();
  tok.Next();
}

}  // namespace

sStartCrew::sStartCrew() { ResetMembers(); }

// Clears the member slots but leaves memberCount, the models and the tables read from the file as
// they are.
void sStartCrew::ResetMembers() {
  for (sCrewMember& m : members) {
    m = sCrewMember();
    m.rot.Identity();
  }
}

// Sets the count back to 0 as well, so a second call releases nothing and the parser fills the
// table from the start again.
void sStartCrew::ReleaseModels() {
  for (sInt i = 0; i < modelCount; i++) {
    if (models[i]) models[i]->Release();
    models[i] = nullptr;
  }
  modelCount = 0;
}

sObject* sLoadCrewModel(const sChar* name, sBool summer) {
  if (!sTheBroker) return nullptr;
  // The longer ending takes 15 characters plus the closing zero, which fits in the 32 added to the
  // longest token text.
  sChar file[sTOK_TEXTMAX + 32];
  sSPrintF(file, sizeof(file), "%s%s", name, summer ? "_pch_sommer.fin" : "_pch.fin");
  return sTheBroker->LoadFile(file);
}

// Appends to whatever counts crew already holds, so a caller that reloads must clear them first.
// The models come through the load callback, and each one stored is released later by
// ReleaseModels.
void sParseStartCrew(const sChar* text, sStartCrew& crew, sBool summer, sCrewModelLoader load) {
  sTokenizer tok;
  tok.SetKeywords(4, sTOKF_HASHCOMMENT | sTOKF_DOTIDENT);
  tok.AddKeyword("file", kFile);
  tok.AddKeyword("object", kObject);
  tok.AddKeyword("anim", kAnim);
  tok.AddKeyword(";", kSemicolon);
  tok.SetText(text);
  tok.Next();
  while (tok.Type != sTOK_END) {
    switch (tok.Type) {
      case kFile: {
        tok.Next();
        if (tok.Type != sTOK_STRING && tok.Type != sTOK_IDENT) Wrong();
        sVERIFY(crew.modelCount < sCREW_MODELS);
        sObject* model = load(tok.Text, summer);
        sVERIFY(model);
        crew.models[crew.modelCount++] = model;
        tok.Next();
        break;
      }
      case kObject: {
        tok.Next();
        sVERIFY(crew.objectCount < sCREW_OBJECTS);
        sCrewObject& o = crew.objects[crew.objectCount];
        o.model = Int(tok);
        o.variant = Int(tok);
        crew.objectCount++;
        break;
      }
      case kAnim: {
        tok.Next();
        sVERIFY(crew.animCount < sCREW_ANIMS);
        Int(tok);  // a number the game does not use
        const sInt object = Int(tok);
        // The number is an index into the objects read so far, so an object record must stand
        // before the anim records that use it. Model and variant are copied from it, not linked.
        sVERIFY(object >= 0 && object < crew.objectCount);
        sCrewAnim& a = crew.anims[crew.animCount];
        a.model = crew.objects[object].model;
        a.variant = crew.objects[object].variant;
        a.chance = Int(tok);
        // Frame 50 in the file becomes 2000 ms.
        a.start = Int(tok) * kFrameMs;
        a.end = Int(tok) * kFrameMs;
        crew.animCount++;
        break;
      }
      default: Wrong();
    }
    EndOfRecord(tok);
  }
  tok.Reset();
}

// Joins both spot lists, sorts them by distance to the start and fills members from the nearest
// ones; kind remembers which list a spot came from.
void sPlaceStartCrew(sStartCrew& crew, const sVec3* spots0, sInt count0, const sVec3* spots1, sInt count1,
                     const sVec3& start) {
  struct Spot {
    sVec3 pos;
    sU8 kind;
    sF32 key;
  } spots[sCREW_SPOTS];
  sVERIFY(count0 >= 0 && count1 >= 0 && count0 + count1 <= sCREW_SPOTS);
  sInt n = 0;
  for (sInt list = 0; list < 2; list++) {
    const sVec3* points = list ? spots1 : spots0;
    for (sInt i = 0; i < (list ? count1 : count0); i++) {
      sVec3 d;
      d.Sub(start, points[i]);
      // The random part lets near spots change places: spots at 10 and 12 can swap, while spots at
      // 10 and 14 keep their order.
      spots[n++] = {points[i], sU8(list), d.Length() + sRandomF(3.0f)};
    }
  }
  std::stable_sort(spots, spots + n, [](const Spot& a, const Spot& b) { return a.key < b.key; });
  // Three to five members, but no more than there are spots; without spots the crew is empty and
  // nothing is drawn.
  crew.memberCount = std::min<sInt>(3 + sRandomN(3), n);
  // A random first object, from which the members take neighbouring entries in turn. With 4
  // objects and r = 3 they use objects 3, 0, 1 and so on.
  const sInt r = sRandomN(4);
  const sVec3 up = {0, 1, 0};
  for (sInt i = 0; i < crew.memberCount; i++) {
    sCrewMember& m = crew.members[i];
    // Variants come from the objects read; none read leaves variant 0.
    m.variant = crew.objectCount ? crew.objects[(r + i) % crew.objectCount].variant : 0;
    m.pos = spots[i].pos;
    m.kind = spots[i].kind;
    // With clock equal to end, the first sStepCrewMember call picks an animation at once.
    m.clock = m.end = 0;
    sVec3 f;
    f.Sub(start, m.pos);
    f.Normalize();
    sVec3 row0, row2;
    // Crossing with up twice takes the height out of f, so a member turns towards the start but
    // stays upright even when the start lies higher or lower.
    row0.Cross(up, f);
    row0.Normalize();
    row2.Cross(row0, up);
    row2.Normalize();
    m.rot.SetRow(0, row0);
    m.rot.SetRow(1, up);
    m.rot.SetRow(2, row2);
  }
}

// ---- the effect object's crew ----

void sEffect::LoadStartCrew() {
  sInt size = 0;
  sU8* data = sLoadFile("gamedata/startcrew.txt", &size);
  sVERIFY(data);
  // Must hold before the copy, as text has room for just this many characters and the closing
  // zero.
  sVERIFY(size <= sCREW_FILE_MAX);
  sChar text[sCREW_FILE_MAX + 1];
  for (sInt i = 0; i < size; i++) text[i] = sChar(data[i]);
  text[size] = 0;
  sFreeFile(data);
  // ReleaseStartCrew sets only modelCount back to 0; the other two counts are cleared by hand so
  // that a reload does not append to the old tables.
  ReleaseStartCrew();
  crew.objectCount = crew.animCount = 0;
  sParseStartCrew(text, crew, game && game->summer, sLoadCrewModel);
  for (sInt i = 0; i < crew.modelCount; i++) {
    // Guards the static_cast here and the one in DrawCrew, which does not check the class again.
    sVERIFY(crew.models[i]->GetClassId() == sCID_UBOP);
    sBonePainter* model = static_cast<sBonePainter*>(crew.models[i]);
    model->LightSel = 0x80000004;
    model->BoxMin = {-2.0f, -1.0f, -2.0f};
    model->BoxMax = {2.0f, 3.0f, 2.0f};
  }
  // Comes before the placing, which sets position, kind, variant and clock but not the animation
  // index.
  crew.ResetMembers();
  PlaceStartCrew();
  crew.clock = sInt(sGetTime());
}

void sEffect::PlaceStartCrew() {
  const sLevelData* level = game ? game->level : nullptr;
  const sVec3 start = game ? game->startPos : sVec3{0, 0, 0};
  if (!level) {
    // With no spots given, memberCount becomes 0.
    sPlaceStartCrew(crew, nullptr, 0, nullptr, 0, start);
    return;
  }
  const sLevelPointSet &first = sCrewSpots(*level, 0), &second = sCrewSpots(*level, 1);
  DressingDraws own(dressRandom);
  sPlaceStartCrew(crew, first.Pos, first.Count, second.Pos, second.Count, start);
}

void sEffect::ReleaseStartCrew() { crew.ReleaseModels(); }

// Returns an index into anims, or -1 if no entry has this variant.
sInt sChooseCrewAnim(const sStartCrew& crew, sInt variant) {
  // A default entry (chance 0) stays the choice unless a weighted one after it wins its draw; without a
  // default the first matching entry is kept.
  sInt pick = -1;
  for (sInt i = 0; i < crew.animCount; i++) {
    const sCrewAnim& a = crew.anims[i];
    if (a.variant != variant) continue;
    if (a.chance == 0 || pick < 0) pick = i;
    // The chance is in thousandths and the entries draw in file order. Two entries of 250 win 25%
    // and then 18.75% of the time, since the second draws only if the first lost.
    if (a.chance > 0 && sRandomN(1000) < a.chance) return i;
  }
  return pick;
}

// Plays the current clip to its end, then starts the next one at its own start time; time past the
// end is dropped. If no animation fits, the choice is tried again on the next call.
void sStepCrewMember(const sStartCrew& crew, sCrewMember& m, sInt ms) {
  m.clock += ms;
  if (m.clock < m.end) return;
  const sInt pick = sChooseCrewAnim(crew, m.variant);
  if (pick < 0) return;
  m.anim = pick;
  m.clock = crew.anims[pick].start;
  m.end = crew.anims[pick].end;
}

void sEffect::DrawCrew() {
  if (!game || game->training) return;
  const sInt now = sInt(sGetTime());
  sInt ms = now - crew.clock;
  // Updated before the view test, so time spent with the view closed is not added later and the
  // animations stand still meanwhile.
  crew.clock = now;
  if (ms < 0) ms = 0;
  if (!sViewIsOpen()) return;
  for (sInt i = 0; i < crew.memberCount; i++) {
    sCrewMember& m = crew.members[i];
    sStepCrewMember(crew, m, ms);
    if (m.anim < 0 || m.anim >= crew.animCount) continue;
    const sCrewAnim& a = crew.anims[m.anim];
    // The model number comes straight from the file and the parser does not check its range, so it
    // is checked here before it is used as an index.
    if (a.variant != m.variant || a.model < 0 || a.model >= crew.modelCount) continue;
    sBonePainter* model = static_cast<sBonePainter*>(crew.models[a.model]);
    model->EvalAnimation(m.clock, model->PosScale, 0, nullptr);
    sView v;
    v.Init();
    v.SetCameraRecord(sTheMain.view, nullptr);
    v.SetWorldRotPos(m.rot, m.pos);
    v.UpdateMatrices();
    model->Render(&v, sU32(m.variant), false, nullptr, -1);
  }
}
