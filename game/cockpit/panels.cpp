// The cockpit's panels: jumper bar, speed box, judges' marks, running standings and the in-game menu.
#include "base/_math.hpp"
#include "base/font/fonthandler.hpp"
#include "base/sprite/sprite.hpp"
#include "game/cockpit.hpp"
#include "game/cockpit/hud_common.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/sound.hpp"
#include "game/table.hpp"
#include "game/text.hpp"

using hud::Font;
using hud::Text;
using hud::kBlack;
using hud::kWhite;

namespace {


// Alpha of a into the colour's rgb.
sU32 WithAlpha(sU32 rgb, sU32 alphaFrom) { return (rgb & 0x00FFFFFFu) | (alphaFrom & 0xFF000000u); }

// A page's frame and its text lines, in the 800 by 600 layout that DrawInGameMenu passes through
// ScaleX. A line whose text number is negative is an empty slot and is skipped.
struct MenuPage {
  sF32 x0, x1, y0, y1;
  struct Line {
    sF32 y;
    sInt text;
  } lines[4];
};

// Indexed by menuPage - 1, so pages count from 1 and 0 can mean no menu. In each page the lines at
// y 268 and 300 are the two choices and the others are headings. The highlight bar and the mouse
// ranges in DrawInGameMenu are fixed to those two heights, so moving a choice means changing them
// too.
const MenuPage kPages[6] = {
    {192, 608, 240, 360, {{268, 212}, {300, 213}, {0, -1}, {0, -1}}},
    {192, 608, 192, 360, {{220, 222}, {268, 221}, {300, 220}, {0, -1}}},
    {192, 608, 192, 360, {{220, 219}, {268, 220}, {300, 221}, {0, -1}}},
    {90, 710, 160, 360, {{188, 223}, {216, 224}, {268, 220}, {300, 221}}},
    {90, 710, 192, 360, {{220, 225}, {268, 220}, {300, 221}, {0, -1}}},
    {192, 608, 240, 360, {{268, 212}, {300, 255}, {0, -1}, {0, -1}}},
};

}  // namespace

void sCockpit::DrawJumperInfo() {
  sJumper* j = game ? game->currentJumper : nullptr;
  if (!j) return;
  mFont* f4 = Font(4);
  DrawSprite(35, 32, 470, -1, -1, kWhite);
  const sInt nation = j->GetInt(ATTR_NATION);
  // The flag is drawn twice in black, two pixels and then one pixel off, and last in white, which
  // gives it a drop shadow.
  DrawSprite(69 + nation, 478, 481, 510, 497, kBlack, 0.0f, AnchorLeft);
  DrawSprite(69 + nation, 477, 480, 509, 496, kBlack, 0.0f, AnchorLeft);
  DrawSprite(69 + nation, 476, 479, 508, 495, kWhite, 0.0f, AnchorLeft);
  sChar16 rest[80];
  // The nation goes into its own buffer because FormatName writes to text. Passing it as the
  // suffix also makes it count towards the 350 limit and survive the shortening of the first name.
  sSPrintFW(rest, 80, u" - %s", Text(766 + nation));
  FormatName(j, 350, rest);
  DrawTextCentered(f4, 286, 477, text, kBlack, 0.1f);
  DrawTextCentered(f4, 285, 476, text, kWhite, 0.1f);
  const sInt type = game->setup ? game->setup->type : SETUP_SINGLE;
  // Single jumps and training have no starting order to count. Elsewhere the jumper on the hill is
  // included: jumpersLeft 4 shows 5, and 0 or a negative value shows 1.
  if (type == SETUP_SINGLE || type == SETUP_TRAINING)
    sSPrintFW(text, 256, u"-");
  else
    sSPrintFW(text, 256, u"%d", (game->jumpersLeft >= 0 ? game->jumpersLeft : 0) + 1);
  DrawTextCentered(f4, 87, 480, text, kBlack, 0.1f);
  DrawTextCentered(f4, 86, 479, text, kWhite, 0.1f);
  // On the bar the line gives the form as a percentage, except in a competition or network game,
  // where neither branch applies and it stays empty. Once the jumper has left the bar it gives
  // distance and distance points.
  if (game->state == STATE_ONBAR && type != SETUP_COMPETITION && type != SETUP_NETWORK) {
    sSPrintFW(text, 256, u"%s %3.1f %%", Text(194), 100.0f * j->GetFloat(ATTR_FORM));
    DrawTextCentered(Font(6), 286, 507, text, kBlack, 0.1f);
    DrawTextCentered(Font(6), 285, 506, text, kWhite, 0.1f);
  } else if (game->state != STATE_ONBAR && physic) {
    const sPhysicResult r = physic->Result();
    sSPrintFW(text, 256, u"%s %3.1f    %s %3.1f", Text(192), r.values.distance, Text(193), r.values.distancePoints);
    DrawTextCentered(Font(6), 286, 507, text, kBlack, 0.1f);
    DrawTextCentered(Font(6), 285, 506, text, kWhite, 0.1f);
  }
}

void sCockpit::DrawSpeed() {
  if (menuShown || !physic) return;
  // One sprite is cut into three by texture coordinates: the end quarters keep a width of 32 and
  // the middle half is stretched to 80, so the box can be widened without distorting its ends.
  DrawSprite(12, 608, 48, 640, 80, kWhite, 0.0f, AnchorAuto, 0, 0, 0.25f, 1);
  DrawSprite(12, 640, 48, 720, 80, kWhite, 0.0f, AnchorAuto, 0.25f, 0, 0.75f, 1);
  DrawSprite(12, 720, 48, 752, 80, kWhite, 0.0f, AnchorAuto, 0.75f, 0, 1, 1);
  // The cast yields null for any other physics class, in which case the speed comes from the
  // result record.
  const sPHYSIC* p = dynamic_cast<const sPHYSIC*>(physic);
  const sF32 speed = p ? p->GetSpeedKmh() : physic->Result().values.speed;
  sSPrintFW(text, 256, u"%3.1f %s", speed, Text(195));
  DrawShadowed(Font(4), 616, 52, text, 0);
}

void sCockpit::DrawJudges() {
  const sPHYSIC* p = dynamic_cast<const sPHYSIC*>(physic);
  if (!p) return;
  sInt low, high;
  sStruckMarks(p->Judges, &low, &high);
  mFont* f4 = Font(4);
  for (sInt i = 0; i < 5; i++) {
    const sF32 y = 32.0f + 34.0f * sF32(i);
    const sBool struck = i == low || i == high;
    // Each judge's parts fade in one after the other and each judge 80 later than the one above:
    // flags start at 80 to 400, fields at 130 to 450 and marks at 230 to 550.
    const sU32 flagFade = FadeColour((i + 1) * 80, 100, 0);
    const sInt flag = 70 + judgeNation[i];
    DrawSprite(flag, 678, y + 4, 710, y + 20, WithAlpha(kBlack, flagFade), 0.95f);
    DrawSprite(flag, 677, y + 3, 709, y + 19, WithAlpha(kBlack, flagFade), 0.95f);
    DrawSprite(flag, 676, y + 2, 708, y + 18, flagFade, 0.95f);
    const sU32 field = FadeColour(i * 80 + 130, 100, 0);
    DrawSprite(struck ? 9 : 8, 688, y, 752, y + 32, field, 0.0f);
    // The right end reuses the last 0.375 of the sprite's width. At 64 pixels for the full width
    // that is 24, so this piece is not stretched.
    DrawSprite(struck ? 9 : 8, 752, y, 776, y + 32, field, 0.0f, AnchorAuto, 0.625f, 0, 1, 1);
    DrawSprite(10, 668, y - 20, 796, y + 52, FadeColour((i + 1) * 80, 100, 1));
    const sU32 mark = FadeColour(i * 80 + 230, 200, 0);
    sSPrintFW(text, 256, u"%3.1f", p->Judges[i]);
    DrawText(f4, 742, y + 5, text, WithAlpha(kBlack, mark), 0.1f);
    // The mask keeps the alpha, so a struck mark fades like the others, but cuts green and blue
    // down to 0x3F at most, which turns white into red.
    DrawText(f4, 741, y + 4, text, struck ? (mark & 0xFFCF3F3Fu) : mark, 0.1f);
  }
  const sPhysicResult r = physic->Result();
  // The style points and the total start to fade at 1030 and 1110, well after the last judge's
  // mark at 550.
  struct Row {
    sF32 y;
    sF32 value;
    sInt fadeFrom;
  } rows[2] = {{474, r.values.stylePoints, 1030}, {508, r.values.total, 1110}};
  for (const Row& row : rows) {
    const sU32 field = FadeColour(400, 100, 0);
    DrawSprite(8, 688, row.y, 752, row.y + 32, field, 0.0f);
    DrawSprite(8, 752, row.y, 776, row.y + 32, field, 0.0f, AnchorAuto, 0.625f, 0, 1, 1);
    DrawSprite(10, 668, row.y - 20, 796, row.y + 52, FadeColour(480, 100, 1));
    const sU32 c = FadeColour(row.fadeFrom, 200, 0);
    sSPrintFW(text, 256, u"%3.1f", row.value);
    DrawText(f4, 742, row.y + 5, text, WithAlpha(kBlack, c), 0.1f);
    DrawText(f4, 741, row.y + 4, text, c, 0.1f);
  }
}

// ---- the in-game menu ----

void sCockpit::OpenMenu(sInt page) {
  menuPage = page;
  menuShown = 1;
  menuCursor = 0;
  if (game) game->paused = 1;
  // These are the same pages for which MenuAction unmutes when the first entry resumes the game,
  // so the two lists have to be kept in step.
  if ((page == 1 || page == 2 || page == 6) && game && game->sound) game->sound->Mute();
}

void sCockpit::MenuAction(sInt page, sInt entry) {
  sMain& m = sTheMain;
  auto resume = [&] {
    if (game) game->paused = 0;
    menuShown = 0;
  };
  // Closes the menu before the action runs. The page number arrives by value, so clearing the
  // member does not disturb the switch.
  menuPage = 0;
  switch (page) {
    case 1:
    case 6:
      if (entry == 0) {
        resume();
        if (game && game->sound) game->sound->Unmute();
      } else {
        if (game) {
          game->paused = 0;
          game->quitRequest = 1;
        }
      }
      break;
    case 2:
      if (entry == 0) {
        resume();
        if (game && game->sound) game->sound->Unmute();
      } else {
        // The setup is marked before the flow changes to the menu. The game stays paused on this
        // way out.
        if (game && game->setup) game->setup->brokenOff = 1;
        m.SetFlowState(FLOW_MENU);
      }
      break;
    case 3:
      hintsOff = entry == 1;
      resume();
      break;
    default:
      // Skipping the jumper on page 4 of a network competition hands his result in first (else the others
      // would wait for it).
      if (entry == 1 && game && page == 4) game->NetHandOverResult();
      // Has to follow the hand-over, which belongs to the jumper who is still current at that
      // point.
      if (entry == 1 && game) game->SetState(STATE_NEXTJUMPER, 0);
      resume();
      break;
  }
}

void sCockpit::DrawInGameMenu() {
  // Guards the index into kPages below.
  if (menuPage < 1 || menuPage > 6) {
    menuPage = 0;
    return;
  }
  const sMain& m = sTheMain;
  if (padUp || keyUp) menuCursor = 0;
  if (padDown || keyDown) menuCursor = 1;
  sBool confirm = keyEnter || padConfirm;
  if (mouseMode && m.cursorX > 188 && m.cursorX < 613) {
    sInt hit = -1;
    // The two ranges overlap between 296 and 328, where the later test wins: y 280 picks entry 0
    // and y 310 picks entry 1. A click confirms only over an entry.
    if (m.cursorY > 264 && m.cursorY < 328) hit = 0;
    if (m.cursorY > 296 && m.cursorY < 360) hit = 1;
    if (hit >= 0) {
      menuCursor = hit;
      if (m.mouseClicked) confirm = 1;
    }
  }
  const MenuPage& page = kPages[menuPage - 1];
  if (sprites) sprites->AddSprite(50, 0, 0, 800, 600, 0x7F111111u, 0.95f, 0, 0, 1, 1, 0, 0, 1, 1);
  // With a sine from -65536 to 65536 the shifted sum runs from 0 to 128, so the bar's alpha swings
  // between 64 and 192.
  sInt pulse = 64 + ((sFixSin(panelTimer * 64) + 65536) >> 10);
  if (pulse > 255) pulse = 255;
  DrawSprite(51, 188, 264.0f + 32.0f * sF32(menuCursor), 613, 296.0f + 32.0f * sF32(menuCursor),
             (sU32(pulse) << 24) | 0x6F6F6Fu, 0.95f, AnchorCentre);
  if (menuTable) {
    menuTable->Init(Font(4), 0, 0, "InGameMenu", 50);
    menuTable->SetRect(ScaleX(page.x0, AnchorCentre), page.y0, ScaleX(page.x1, AnchorCentre), page.y1);
  }
  for (const MenuPage::Line& line : page.lines) {
    if (line.text < 0) continue;
    const sChar16* t = Text(line.text);
    // On page 1 the second choice names what is being left: text 218 in the tutorial, otherwise
    // 213 plus the setup type, so type 2 shows 215.
    if (menuPage == 1 && line.text == 213) t = Text(game && game->tutorial ? 218 : 213 + (game && game->setup ? game->setup->type : 0));
    if (menuPage == 4 && line.text == 223 && game && game->currentJumper) {
      // Text 223 serves as the format string and so must hold one integer placeholder in every
      // language. The stored position counts from 0.
      sSPrintFW(text, 256, Text(223), sInt(game->currentJumper->GetInt(ATTR_RANKING_POS)) + 1);
      t = text;
    }
    DrawShadowed(Font(1), 400, line.y, t, 1, 0.0f, 0xFF467098u, AnchorCentre);
  }
  // Comes last because MenuAction clears menuPage, which the drawing above still reads.
  if (confirm) MenuAction(menuPage, menuCursor);
}
