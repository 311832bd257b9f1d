// The commentator in the session: the host that reads the session, its options and the jump physics, and
// the effect object's side of the commentator.
#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "game/effect.hpp"
#include "game/game/options.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

namespace {

sF32 Clamp01(sF32 v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// 1 - deviation / reference, 0 without a reference.
sF32 Ratio(sF32 deviation, sF32 reference) { return reference > 0.0f ? Clamp01(1.0f - deviation / reference) : 0.0f; }

// The points a jump to the K-point with good style earns, scaled by the jumper's form (0..1).
constexpr sF32 kExpectedAtK = 114.0f;
// Form 0 gives 68.4, 0.5 gives 91.2 and 1 gives the full 114; values outside that range are
// clamped.
sF32 ExpectedPoints(sF32 form) { return kExpectedAtK * (0.6f + 0.4f * Clamp01(form)); }

}  // namespace

sSessionCommentHost::sSessionCommentHost(sGame* g) : game(g) {
  if (game) sound = game->sound;
}

// Without a game, set-up or options the answer is off.
sBool sSessionCommentHost::CommentatorOn() {
  const sOptions* o = game && game->setup ? game->setup->options : nullptr;
  return o && sOptCommentator(*o);
}

sBool sSessionCommentHost::Training() {
  return game && (game->training || (game->setup && game->setup->type == SETUP_TRAINING));
}

sInt sSessionCommentHost::Language() {
  const sOptions* o = game && game->setup ? game->setup->options : nullptr;
  return o ? o->language : 0;
}

sInt sSessionCommentHost::SetupType() { return game && game->setup ? game->setup->type : SETUP_SINGLE; }

sInt sSessionCommentHost::HillNumber() { return game && game->setup ? game->setup->hill : 0; }

sInt sSessionCommentHost::Nation() {
  return game && game->currentJumper ? game->currentJumper->GetInt(ATTR_NATION) : 0;
}

sBool sSessionCommentHost::Team() { return game && game->teamCup; }

// Passes count from 1 for the commentator, so 0, a negative value or a missing game is reported as
// the first.
sInt sSessionCommentHost::Pass() { return game && game->pass > 0 ? game->pass : 1; }

// Outside a cup it returns 0 and leaves all three outputs untouched, so callers must check the
// result first. A negative current event is reported as 0.
sBool sSessionCommentHost::Cup(sInt* kind, sInt* event, sInt* events) {
  const sCUP* cup = game ? game->cup : nullptr;
  if (!cup) return 0;
  *kind = cup->kind;
  *event = cup->current < 0 ? 0 : cup->current;
  *events = cup->competitionCount;
  return 1;
}

// Fields whose source is absent keep the defaults of sCommentConditions, so a partly set-up
// session still gives a usable answer.
sCommentConditions sSessionCommentHost::Conditions() {
  sCommentConditions c;
  if (!game) return c;
  if (const sJumper* j = game->currentJumper) {
    c.a0 = j->GetInt(ATTR_RANKING_POS);
    c.trend = j->RecentTrend();
    c.a52 = j->GetFloat(ATTR_FORM);
  }
  if (const sCompetitionSetup* s = game->setup) {
    c.precipitation = s->Weather();
    c.temperature = s->Temperature();
    c.windStrength = s->conditions[1];
    c.setupType = s->type;
  }
  if (game->fxMan) c.windDir = sCommentWindTurns(game->fxMan->Wind.Direction);
  c.summer = game->summer;
  c.team = game->teamCup;
  c.pass = Pass();
  return c;
}

// Fills the values in two stages: those of the jumper and set-up first, then those measured by the
// physics.
sCommentJump sSessionCommentHost::Jump() {
  sCommentJump v;
  if (!game) return v;
  const sJumper* j = game->currentJumper;
  v.a52 = j ? j->GetFloat(ATTR_FORM) : 0.0f;
  const sInt type = game->setup ? game->setup->type : SETUP_SINGLE;
  v.nc = type != SETUP_COMPETITION && type != SETUP_NETWORK;
  if (j) {
    v.tr = j->RecentTrend();
    v.av = j->RecentAverage();
    v.t3 = sInt(j->RecentTripleTrend());
  }
  const sPHYSIC* p = dynamic_cast<const sPHYSIC*>(game->physic);
  // The cast gives null both for a missing physics object and for one of another type; then only
  // the jumper and set-up values are filled.
  if (!p) return v;
  // Turns the mean deviation per tick into a score: 25 over 100 ticks gives 0.75. With no ticks
  // the score is 0. The flight score below allows twice the deviation per tick.
  v.q = Ratio(p->BalanceSum, sF32(p->BalanceTicks));
  v.f = Ratio(p->FlightErrorSum, 2.0f * sF32(p->FlightTicks));
  v.e = Clamp01(p->TakeOffError);
  v.e2 = p->ReleaseFraction;
  v.j = p->Released;
  v.u = p->FirstOpeningTime;
  v.m = sF32(p->ClosedTime);
  v.w = p->LandingDeduction > 3.0f ? 3.0f : p->LandingDeduction;
  v.b1 = sFabs(p->Balance);
  v.b2 = sFabs(p->Lean);
  // A fall after landing outranks FallKind, and a FallKind outside 0 to 2 is reported as 0.
  v.crash = p->FallenAfterLanding ? 3 : (p->FallKind >= 0 && p->FallKind <= 2 ? p->FallKind : 0);
  const sF32 k = game->cupLevel;
  // A cupLevel of 2 leaves points unchanged, 1 gives a factor of 1.3 and 0 gives 1.6. It applies
  // to dp and tp only; the differences to the expected points use the unscaled values.
  const sF32 scale = (2.0f - k) * 0.3f + 1.0f;
  const sF32 expected = ExpectedPoints(v.a52);
  v.dp = scale * p->DistancePoints;
  v.xd = expected / 2.0f - p->DistancePoints;
  v.sp = p->StylePoints;
  sF32 half = expected / 2.0f;
  // Half the expected points, but at least 40: form 0 would give 34.2 and is raised to 40, while
  // form 0.5 keeps its 45.6.
  half = half < 40.0f ? 40.0f : half > 58.0f ? 58.0f : half;
  v.xs = half - p->StylePoints;
  v.tp = scale * p->TotalPoints;
  v.xt = expected - p->TotalPoints;
  return v;
}

void sSessionCommentHost::PlayStream(const sChar* name, const void* image, sInt size) {
  sLog("comment stream %s\n", name);
  // Fetched again for each line, as the game's sound may have changed since the constructor copied
  // it.
  if (game) sound = game->sound;
  sCommentHost::PlayStream(name, image, size);
}

// With no host given, the commentator receives the address of this object's own sessionHost. That
// member is declared first and so is built before it; keep that order.
sEffectCommentator::sEffectCommentator(sGame* game, sCommentHost* host)
    : sessionHost(game), commentator(host ? host : &sessionHost) {}

void sEffectCommentator::LoadCommentTable(sBool probe) {
  commentator.LoadCommentTable(probe);
  // Tested before the bank is dereferenced below.
  if (commentator.off) return;
  const sCommentBank& bank = *commentator.bank;
  // Adds up the voice files of all rows; a single one is enough to keep the commentator on.
  sInt files = 0;
  for (sInt i = 0; i < sCOMMENT_ROWS; i++) files += bank.rows[i].count;
  if (files == 0) {
    // Without voices every line would be missing; the jump goes on silent.
    sLog("commentator: no voice files found, commentator off\n");
    commentator.off = 1;
  }
}

void sEffectCommentator::ResetCommentTimers() { commentator.ResetCommentTimers(); }

// The intro has its own preparation, so its group number must not reach the general call.
void sEffectCommentator::PrepareCommentGroup(sInt group) {
  if (group == sCOMGROUP_INTRO)
    commentator.PrepareIntro();
  else
    commentator.PrepareCommentGroup(group);
}

void sEffectCommentator::FreeCommentGroup(sInt group) { commentator.FreeCommentGroup(group); }

void sEffectCommentator::Comment(sInt group, sBool force) { commentator.Comment(group, force); }

void sEffectCommentator::PlayIntroComment() { commentator.PlayIntroComment(); }
