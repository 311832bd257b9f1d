// The drawers that show one jumper: the jumper card in its six layouts, the jumper picker, the two budgeted
// attribute pages, the nation and face page, and the podium table of a finished cup.
#include "base/_clock.hpp"
#include "base/_effect.hpp"
#include "base/render/material.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/skijumper/look.hpp"
#include "game/menu.hpp"
#include "game/menu/panels.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"

namespace {

// Draws jumpers and cup results into the menu; the physique, skill and nation pages also write
// changed values straight back into the jumper they are given. DrawJumperCard is the common base:
// the picker, the statistics page and the nation page call it with a layout number that picks a
// row of kCards, then add their own controls. Strings are mostly formatted into the shared
// textBuffer and drawn at once, because the next format overwrites them. DrawTeamTable asks
// BestHumanPlace for a place and leaves it in trophyPlace, which DrawTrophyModel reads, so that
// order has to stay.
struct CardLayout {
  // Two corners, left and top, then right and bottom, not a size: 330 to 752 is a box 422 wide.
  sF32 box[4];
  // Clip rectangle of the jumper preview, as corners too. It may be narrower than the box: layout
  // 5 clips at 642 while its box reaches 752.
  sF32 preview[4];
  sF32 place[5];  // x, y, z, scale, yaw
  // Goes into placement value 6; value 5 has no field here and keeps what SetDefault gives it.
  sF32 roll;
  sInt flagOff;  // the placement flag switched off (-1 none)
  sU8 switches[5];
};

// The row number is the layout number DrawJumperCard receives, so rows cannot be reordered or
// removed without changing the callers and the switch on layout. A new row also needs the range
// check there raised.
const CardLayout kCards[6] = {
    {{330, 108, 752, 562}, {330, 108, 752, 554}, {47, -60.5f, -200, 1.0f, 0.1f}, 0, -1, {0, 1, 1, 1, 1}},
    {{551, 108, 752, 355}, {551, 108, 752, 353}, {31, -70, -100, 1.0f, 0.42f}, 0, 0, {0, 1, 1, 1, 1}},
    {{330, 108, 752, 393}, {330, 108, 752, 391}, {11.0f, -72.0f, -85, 1.0f, 0.31f}, -0.005f, 2, {0, 1, 0, 1, 0}},
    {{330, 108, 752, 393}, {331, 108, 652, 391}, {0.3f, -9.7f, -5.8f, 0.12f, 0.11f}, -0.005f, 2, {0, 1, 1, 1, 1}},
    {{330, 108, 494, 492}, {330, 108, 494, 490}, {0.9f, -11.6f, -32.2f, 0.19f, 0.12f}, 0, -1, {0, 1, 1, 1, 1}},
    {{330, 108, 752, 393}, {330, 108, 642, 391}, {6.0f, -57.0f, -85, 1.0f, 0.05f}, 0, 2, {0, 1, 0, 1, 0}},
};

}  // namespace

// A face is free when its shop entry names challenge 0, otherwise when the save data holds a
// non-zero value for that challenge. A missing table allows the face, while a face number outside
// the table refuses it.
sBool sMenu::FaceAvailable(const sJumper& jumper) const {
  const sSkiJumper* look = elem ? elem->previewModel : nullptr;
  if (!look || !look->Items[sSHOP_FACE]) return true;  // no face table to ask
  const sInt face = jumper.GetInt(ATTR_FACE);
  if (face < 0 || face >= look->ItemCount[sSHOP_FACE]) return false;
  const sInt challenge = look->Items[sSHOP_FACE][face].Challenge;
  // Checked before the number is used as an index into the saved challenges; an entry outside that
  // array counts as locked.
  if (challenge < 0 || challenge >= sSAVE_CHALLENGES) return false;
  // Challenge 0 is decided without the save data; with any other number and no save data loaded,
  // the face stays locked.
  return challenge == 0 || (saveData && saveData->challenges[challenge] != 0);
}

// The turn follows the clock, not a frame count, so it does not depend on the frame rate. Scene is
// not tested here; both callers do that first.
void sMenu::DrawBlankTrophy(sF32 x, sF32 y, sF32 z) {
  sMenuDrawTurningChain(scene, sceneChains[15], sF32(sGetTime()) * 0.001f, x, y, z, 0x80000003u);
}

// The model's texture is swapped only when the cup or the place differs from the last one shown,
// which sceneShown remembers; on other calls the chain is simply drawn.
void sMenu::DrawTrophyModel(sF32 x, sF32 y, sF32 z, sInt cupId, sBool blank) {
  if (!scene) return;
  if (blank) {
    // The blank trophy has its own fixed position, so x, y and z matter only for a cup's model.
    DrawBlankTrophy(15.0f, -9.0f, -88.0f);
    return;
  }
  if (cupId < 0 || cupId >= sMENU_SCENE_GROUPS) return;
  sPart* chain = sceneChains[cupId];
  // With cup 3 and place 0 remembered, asking for cup 3 and place 1 swaps the texture again, while
  // repeating cup 3 and place 0 skips the walk through the chain.
  if (sceneShown[0] != cupId || sceneShown[1] != trophyPlace) {
    const sInt place = trophyPlace >= 0 && trophyPlace < 3 ? trophyPlace : 0;
    GSMultiMtrl* swap = sceneSwapMaterials[place];
    // Only materials whose WordA lies in 2000 to 2003 take the place's texture; the other parts of
    // the model keep theirs.
    for (sPart* p = chain; p && swap; p = p->Next)
      if (p->Material && p->Material->WordA >= 2000 && p->Material->WordA <= 2003)
        p->Material->SetTexture(0, swap->Tex[0]);
    // The raw trophyPlace is remembered, not the corrected one, so a value outside 0 to 2 does not
    // bring the swap back on every call.
    sceneShown[0] = cupId, sceneShown[1] = trophyPlace;
  }
  sMenuDrawTurningChain(scene, chain, sF32(sGetTime()) * 0.001f, x, y, z, 0x80000003u);
}

// Draws the box, sets up the clipped preview, then adds the texts of the layout. The flag cardFlag
// allows the career note of layout 0, and namesFlag allows the plain name texts; name fields being
// edited in layout 0 appear regardless of it.
void sMenu::DrawJumperCard(sJumper* jumper, sInt layout, sBool cardFlag, sBool namesFlag) {
  if (layout < 0 || layout > 5 || !jumper || !elem) return;
  sMenuElem& e = *elem;
  const CardLayout& L = kCards[layout];
  e.DrawBox(L.box[0], L.box[1], L.box[2], L.box[3]);
  // The nation page's card of a face not yet won: the turning blank trophy instead of the jumper.
  if (layout == 2 && !FaceAvailable(*jumper)) {
    // Drawn only while screenSubState is 0. In both cases the card ends here, so a locked face
    // shows neither the preview nor the names.
    if (scene && screenSubState == 0) DrawBlankTrophy(14.0f, -2.0f, -88.0f);
    return;
  }
  e.ClipPreviewRect(L.preview[0], L.preview[1], L.preview[2], L.preview[3]);
  sPreviewPlacement place;
  // Defaults come first because the table fills only values 0 to 4 and 6 and clears at most one
  // flag.
  place.SetDefault();
  for (sInt i = 0; i < 5; i++) place.values[i] = L.place[i];
  place.values[6] = L.roll;
  if (L.flagOff >= 0) place.flags[L.flagOff] = 0;
  e.SetPreviewJumper(jumper, 11, &place, L.switches);

  const sInt nation = jumper->GetInt(ATTR_NATION);
  // Nation 0 or one above 17 falls back to the text at sTXT_NATION itself, the one DrawNationPage
  // uses as its label; nation 3 takes the third text after it.
  const sChar16* nationName = sGetText(sTXT_NATION + (nation >= 0 && nation <= 17 ? nation : 0));
  const sU32 white = sMENU_WHITE, shadow = sMENU_SHADOW;
  sChar16* text = textBuffer;
  // A flag of the nation (1-17) in its own size, centred in the given rectangle.
  auto flag = [&](sF32 x0, sF32 y0, sF32 x1, sF32 y1, sBool faded) {
    if (e.fading || nation < 1 || nation > 17) return;
    sF32 w = 64.0f, h = 64.0f;
    e.SpriteSize(sMenuFlagSprite(nation, cyclePhase), &w, &h);
    // The rectangle only supplies a centre. For 543 to 607 by 132 to 164 that is 575, 148, so a
    // flag of 32 by 20 covers 559 to 591 by 138 to 158.
    const sF32 cx = (x0 + x1) / 2.0f, cy = (y0 + y1) / 2.0f;
    e.DrawSprite(sMenuFlagSprite(nation, cyclePhase), cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f,
                 faded ? e.FadeColour(white, 1) : white, 0.95f);
  };
  // Layout 3 has no case of its own: it shows the box and the preview without any text.
  switch (layout) {
    case 0:
      if (e.textEdit == 1) {
        // The field is given the jumper's own name array, not a copy in textBuffer.
        e.TextField(jumper->FirstName, 30, 330, 108, 440, 128, false, 1);
        e.DrawText(jumper->LastName, 487, 108, 2, 1, white, shadow);
      } else if (e.textEdit == 2) {
        // The field for the last name follows the measured first name. Text starts at 330, so a
        // first name 80 wide ends at 410 and the field spans 425 to 520.
        const sF32 w = e.TextWidth(jumper->FirstName, 2);
        e.TextField(jumper->LastName, 20, w + 345.0f, 108, w + 440.0f, 128, false, 1);
        e.DrawText(jumper->FirstName, 330, 108, 2, 1, white, shadow);
      } else {
        e.ClearTextTarget();
        if (namesFlag) {
          sSPrintFW(text, 256, u"%s %s", jumper->FirstName, jumper->LastName);
          e.DrawText(text, 330, 108, 2, 1, white, shadow);
        }
      }
      e.DrawText(nationName, 330, 138, 2, 1, white, shadow);
      if (cardFlag && jumper->InCareer) e.DrawText(sGetText(718), 571, 310, 6, 1, 0xFFCC3333, 0xFF000000, 3);
      break;
    case 1:
      if (namesFlag) {
        sMenuShortName(text, 256, *jumper, &e, 1, 191.0f);
        e.DrawText(text, 549, 108, 1, 1, white, shadow);
      }
      flag(543, 132, 607, 164, true);
      break;
    case 2:
      if (namesFlag) {
        e.DrawText(jumper->FirstName, 571, 128, 2, 1, white, shadow);
        e.DrawText(jumper->LastName, 571, 153, 2, 1, white, shadow);
      }
      break;
    case 4:
      if (namesFlag) {
        e.DrawText(jumper->FirstName, 330, 108, 1, 1, white, shadow);
        e.DrawText(jumper->LastName, 330, 128, 1, 1, white, shadow);
      }
      flag(322, 153, 394, 185, true);
      break;
    case 5: {
      if (namesFlag) {
        sChar16 name[80];
        sMenuShortName(name, 80, *jumper, &e, 7, 140.0f);
        if (sWStrLen(name) > 40) name[40] = 0;  // the initial, ". " and at most 37 characters
        e.DrawText(name, 641, 188, 7, 2, white, shadow);
        e.DrawText(nationName, 641, 218, 1, 2, white, shadow);
      }
      // The local flag helper is not used because this flag hangs from its top left corner at 577,
      // 258 instead of being centred, and is never faded.
      sF32 w = 64.0f, h = 64.0f;
      e.SpriteSize(sMenuFlagSprite(nation, cyclePhase), &w, &h);
      if (!e.fading && nation >= 1 && nation <= 17)
        e.DrawSprite(sMenuFlagSprite(nation, cyclePhase), 577, 258, 577 + w, 258 + h, white, 0.95f);
      break;
    }
    default:
      break;
  }
}

// The index runs over count jumpers and then, if withDefaults is set, over the default humans.
// With count 3 and offset 2, index 1 is jumpers[3] and index 4 is defaultHumans[1]; offset never
// applies to the defaults.
void sMenu::DrawJumperPicker(sJumper* jumpers, sInt count, sInt* index, sBool withDefaults, sInt offset,
                             sBool cardFlag, sBool namesFlag) {
  sJumper* jumper;
  if (*index >= count) {
    // Past the jumpers, the index is valid only if defaults are offered and it lies within their
    // number.
    sVERIFY(withDefaults && *index - count < sDEFAULT_HUMAN_COUNT);
    jumper = &defaultHumans[*index - count];
  } else {
    jumper = &jumpers[*index + offset];
  }
  DrawJumperCard(jumper, 0, cardFlag, namesFlag);
  // The spinner works on the index after the jumper was chosen, so the card and the attributes of
  // this call both still belong to the old index.
  elem->IntSpinner(370, 518, withDefaults ? count + sDEFAULT_HUMAN_COUNT : count, index, 2);
  DrawJumperAttributes(*jumper);
}

// The four sliders share one whole-number budget, but a unit spent on weight or height costs only
// half a point. The costs are therefore settled in two steps, and the result goes back into the
// caller's record through the reference.
void sMenu::DrawPhysiquePage(sJumper& j, sBudgetRecord& record) {
  sMenuElem& e = *elem;
  e.DrawBox(330, 108, 752, 216);
  e.DrawBox(330, 235, 752, 562);
  sF32& points = record.physiquePoints;
  // Adding 0.4 absorbs small float errors without turning a half into a whole point: 9.5 gives 9,
  // 9.6 gives 10.
  sInt budget = sInt(points + 0.4f);
  const sInt start = budget;
  e.DrawText(sGetText(703), 330, 124, 2, 1);
  // The toolkit's bar takes value x scale as the percentage of its track.
  e.ValueSlider(330, 184, points, false, record.physiqueCap != 0.0f ? 100.0f / record.physiqueCap : 1.0f);
  sSPrintFW(textBuffer, 256, u"%d", budget);
  e.DrawText(textBuffer, 684, 169, 2, 1);
  const sInt cap = sInt(record.physiqueCap + 0.4f);
  struct Row {
    sF32 y;
    sInt attr, label;
    sF32 min, max;
    sBool inverse;
  };
  static const Row rows[4] = {{254, ATTR_JUMP_POWER, 704, 0, 100, false},
                              {334, ATTR_FITNESS, 705, 0, 100, false},
                              {414, ATTR_WEIGHT, 706, 50, 100, true},
                              {494, ATTR_HEIGHT, 708, 160, 220, false}};
  sInt half = budget;
  for (sInt i = 0; i < 4; i++) {
    const Row& r = rows[i];
    sF32 v = j.GetFloat(r.attr);
    // Jump power and fitness are done here, so their cost is booked in full, and the budget left
    // becomes the base for the half-price rows. The order of the table matters for this. From 10
    // points, 3 spent leave 7.
    if (i == 2) {
      points += sF32(budget - start);
      half = budget;
    }
    DrawValueSlider(330, r.y, &v, sGetText(r.label), &budget, cap, r.inverse, r.max, r.min, r.max, r.min, 1.0f,
                    false, false);
    j.SetFloat(r.attr, v);
  }
  // Continuing from 7 points: two units spent on weight and height take the budget from 7 to 5,
  // and the points drop by 1 to 6.
  points += 0.5f * sF32(budget - half);
}

// Mode 0 shows three skills, mode 1 popularity and negotiation. The sliders work directly on the
// caller's points, one row after another, so an upper row's spending already counts for the rows
// below it.
void sMenu::DrawSkillPage(sJumper& j, sInt* points, sInt mode, sInt cap) {
  sMenuElem& e = *elem;
  e.DrawBox(330, 108, 752, 216);
  e.DrawBox(330, 235, 752, 562);
  // Any other mode leaves just the two empty boxes.
  if (mode != 0 && mode != 1) return;
  e.DrawText(sGetText(709), 330, 124, 2, 1);
  sSPrintFW(textBuffer, 256, u"%d", *points);
  e.DrawText(textBuffer, 684, 169, 2, 1);
  struct Row {
    sF32 y;
    sInt attr, label, before;
  };
  // The last column is an index into skillsBefore, whose order is not the order on the screen;
  // moving a row must carry its index along.
  static const Row skills[3] = {{254, ATTR_SKILL5, 712, 0}, {354, ATTR_SKILL4, 711, 2}, {454, ATTR_LANDING, 710, 1}};
  static const Row social[2] = {{284, ATTR_POPULARITY, 713, 3}, {394, ATTR_NEGOTIATION, 714, 4}};
  const Row* rows = mode == 0 ? skills : social;
  const sInt n = mode == 0 ? 3 : 2;
  const sInt budgetMax = mode == 0 ? cap : 100;
  // In mode 0 with a cap of 20, 5 points fill 25 percent. In mode 1, or with a cap of 0, the
  // points are taken as the percentage themselves.
  e.ValueSlider(330, 184, sF32(*points), false, mode == 0 && cap ? 100.0f / sF32(cap) : 1.0f);
  for (sInt i = 0; i < n; i++) {
    sF32 v = j.GetFloat(rows[i].attr);
    DrawValueSlider(330, rows[i].y, &v, sGetText(rows[i].label), points, budgetMax, false, 100, 0, 100,
                    skillsBefore[rows[i].before], 1.0f, false, false);
    j.SetFloat(rows[i].attr, v);
  }
}

// The record is passed by value, as the page only displays it.
void sMenu::DrawStatisticsPage(sJumper& j, sBudgetRecord record) {
  sMenuElem& e = *elem;
  DrawJumperCard(&j, 0, false, true);
  static const sInt labels[10] = {332, 333, 342, 343, 344, 345, 346, 347, 348, 350};
  // Runs parallel to labels: entry i of both describes one row, so they must be changed together.
  static const sInt attrs[10] = {ATTR_HEIGHT,  ATTR_WEIGHT,       ATTR_LANDING, ATTR_SKILL4,     ATTR_SKILL5,
                                 ATTR_JUMP_POWER, ATTR_FITNESS, ATTR_MOTIVATION, ATTR_POPULARITY, ATTR_NEGOTIATION};
  sChar16 text[64];
  // Only the first row gives a y, and -1 carries on from the text before. Each column therefore
  // needs its own unbroken pass.
  for (sInt i = 0; i < 10; i++) e.DrawText(sGetText(labels[i]), 454, i == 0 ? 197.0f : -1.0f, 1, 0);
  for (sInt i = 0; i < 10; i++) {
    sSPrintFW(text, 64, u"%1.0f", double(j.GetFloat(attrs[i])));
    e.DrawText(text, 458, i == 0 ? 197.0f : -1.0f, 1, 1);
  }
  e.DrawText(sGetText(699), 330, 455, 2, 1);
  // A negative budget shows as 0, and fractions are cut off: 6.5 shows as 6.
  const sInt physique = record.physiquePoints > 0.0f ? sInt(record.physiquePoints) : 0;
  const sInt values[3] = {j.GetInt(ATTR_MONEY), physique, record.skillPoints > 0 ? record.skillPoints : 0};
  for (sInt i = 0; i < 3; i++) {
    e.DrawText(sGetText(700 + i), 469, 495.0f + 20.0f * sF32(i), 1, 0);
    sSPrintFW(text, 64, u"%d", values[i]);
    e.DrawText(text, 479, 495.0f + 20.0f * sF32(i), 1, 1);
  }
}

// Nations are stored as 1 to 17, while the spinner counts from 0, hence the shifts by one. The
// card is drawn before the spinners, so it shows the choices from before this call.
void sMenu::DrawNationPage(sJumper& j, sBool namesFlag) {
  sMenuElem& e = *elem;
  sInt k = j.GetInt(ATTR_NATION) - 1;
  // An invalid nation becomes index 0 and is stored as nation 1 at the end.
  if (k < 0 || k >= 17) k = 0;
  DrawJumperCard(&j, 2, false, namesFlag);
  // The face, and the variant of the faces from 10 on.
  sSkiJumper* look = e.previewModel;
  const sInt faces = look ? look->ItemCount[sSHOP_FACE] : 0;
  // The spinners work on menu members: the toolkit's registry keeps their pointers for a cancel.
  sInt& face = nationPageSpin[0];
  sInt& nation = nationPageSpin[1];
  face = j.GetInt(ATTR_FACE);
  nation = k;
  e.IntSpinner(596, 343, faces, &face, 2);
  if (faces > 0 && (face < 0 || face >= faces)) face = 0;
  j.SetInt(ATTR_FACE, face);
  e.DrawText(sGetText(746), 573, 318, 1, 1);
  // Without a preview model faces is 0, so the range test also keeps look from being used when
  // null.
  if (face >= 10 && face < faces && look->Items[sSHOP_FACE]) {
    // The variant lives in the preview model's face table, not in the jumper, so it belongs to the
    // face and is shared by whoever wears it there.
    sInt& variant = look->Items[sSHOP_FACE][face].PartOffset;
    e.IntSpinner(596, 253, 4, &variant, 2);
    if (variant < 0 || variant > 3) variant = 0;
    e.DrawText(sGetText(747), 573, 228, 1, 1);
  }
  // The nation.
  e.DrawBox(330, 413, 752, 562);
  sSPrintFW(textBuffer, 640, u"%s: %s", sGetText(sTXT_NATION), sGetText(sTXT_NATION + 1 + k));
  e.DrawText(textBuffer, 330, 415, 2, 1);
  e.IntSpinner(596, 413, 17, &nation, 2);
  k = nation >= 0 && nation < 17 ? nation : 0;
  if (!e.fading) e.DrawSprite(sMenuFlagSprite(k + 1, cyclePhase), 487, 467, -1, -1, sMENU_WHITE, 0.95f);
  if (!sNationFieldsTeam(k + 1)) e.DrawText(sGetText(720), 535, 536, 2, 2, 0xFFCC3333);
  j.SetInt(ATTR_NATION, k + 1);
}

// Returns the index of the first counting entry, 0 for the winner, or -1 if there is none. Entries
// must have the career byte set; in a network game those marked done are left out.
sInt sMenu::BestHumanPlace(const sCUP& cup) const {
  const sBool network = setup.type == SETUP_NETWORK;
  auto counts = [&](const sRatingEntry* r) {
    return r && r->jumper && r->jumper->GetByte(ATTR_CAREER) && (!network || !r->jumper->GetByte(ATTR_DONE));
  };
  if (cup.kind == sCUP_TEAM) {
    // For a team cup the result is the team's index, found through any of its members, not a
    // jumper's own place.
    for (sInt t = 0; t < sTEAM_COUNT; t++)
      for (const sRatingEntry* m : sTeamStandings[t].members)
        if (counts(m)) return t;
    return -1;
  }
  for (sInt i = 0; i < sCUP_STARTERS; i++)
    if (counts(cup.entries[i])) return i;
  return -1;
}

void sMenu::DrawTeamTable(sCUP* cup) {
  sMenuElem& e = *elem;
  e.DrawTitle(sGetText(367));
  e.DrawBox(330, 108, 752, 562);
  if (!cup) return;
  const sInt place = BestHumanPlace(*cup);
  if (scene && place >= 0 && place < 3) {
    // Must be set before the call below, which picks the trophy's texture by it; only the first
    // three places get a trophy.
    trophyPlace = place;
    DrawTrophyModel(15.0f, -21.0f, -88.0f, cup->id, false);
  }
  e.DrawText(sGetText(368), 357, 116, 2, 1);
  e.DrawText(u"", -1, -1, 1, 1);
  sChar16 name[96];
  for (sInt i = 0; i < 3; i++) {
    const sJumper* shown = nullptr;
    if (cup->kind == sCUP_TEAM) {
      // The team's last member stands for the whole team and supplies the nation shown; if it is
      // missing, the nation falls back to 0.
      const sRatingEntry* fourth = sTeamStandings[i].members[sTEAM_MEMBERS - 1];
      shown = fourth ? fourth->jumper : nullptr;
      const sInt nation = shown ? shown->GetInt(ATTR_NATION) : 0;
      sSPrintFW(textBuffer, 640, u"%d: %s", i + 1, sGetText(sTXT_NATION + (nation >= 0 && nation <= 17 ? nation : 0)));
    } else {
      const sRatingEntry* r = cup->entries[i];
      shown = r ? r->jumper : nullptr;
      if (shown)
        sMenuShortName(name, 96, *shown, &e, 1, 180.0f);
      else
        name[0] = 0;
      sSPrintFW(textBuffer, 640, u"%d: %s", i + 1, name);
    }
    const sBool human = shown && shown->GetByte(ATTR_CAREER);
    e.DrawText(textBuffer, -1, -1, 1, 1, human ? 0xAF333A55 : sMENU_WHITE);
  }
}
