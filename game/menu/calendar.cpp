// The league calendar page of the career: a legend of the league's cups and one row per league day with its
// date, its hill, the cups that hold it and, for the days still ahead, a tick the player can set.
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menu/panels.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"

const sU32 sCalendarCupColours[7] = {0xFFDB9926, 0xFFD9DB26, 0xFF4DDB26, 0xFF4DCBAB,
                                     0xFFDB4D6B, 0xFFE626E6, 0xFF6D6D6D};

void sCalendarDate(sChar16* out, sInt size, sInt date) {
  const sInt day = date / 100, month = date % 100;
  sSPrintFW(out, size, u"%s%d. %s", day < 10 ? u"0" : u"", day, sGetText(170 + (month >= 1 && month <= 12 ? month : 0)));
}

void sMenu::DrawLeagueCalendar(sInt firstDay, sInt lastDay) {
  sMenuElem& e = *elem;
  sLEAGUE* league = careerLeague;
  e.DrawTitle(sGetText(556));
  e.DrawBox(330, 108, 752, 562);
  e.DrawText(sGetText(559), 404, 118, 1, 1);
  e.DrawText(sGetText(560), -1, -1, 1, 1);
  if (!league) return;
  const sInt cups = league->cupCount < 7 ? league->cupCount : 7;

  // The legend: each cup's name and colour.
  e.DrawBox(48, 108, 250, 98.0f + 19.0f * sF32(cups + 1));
  for (sInt i = 0; i < cups; i++) {
    const sF32 y = 113.0f + 19.0f * sF32(i);
    e.DrawText(sGetText(league->cups[i]->nameText), 48, y, 1, 1);
    if (!e.dialogOpen) {
      e.DrawSprite(5, 234, y + 3.0f, 246, y + 15.0f, e.FadeColour(0xFF000000, 1), 0.95f);
      e.DrawSprite(4, 235, y + 4.0f, 245, y + 14.0f, e.FadeColour(sCalendarCupColours[i], 1), 0.94f);
    }
  }
  for (sInt k = 0; k < 14; k++) {
    const sF32 y = 195.0f + 19.0f * sF32(k);
    e.DrawSprite(0, 330, y, 752, y + 19.0f, e.FadeColour(k % 2 ? 0x806699CC : 0x8077AADD, 1), 0.97f);
  }

  sChar16 text[96];
  const sBool haveJumper = careerJumperCount > 0 && activeCareerJumper >= 0 && activeCareerJumper < careerJumperCount;
  for (sInt d = firstDay < 0 ? 0 : firstDay; d <= lastDay && d < league->dayCount && d < 64; d++) {
    const sInt k = d - (firstDay < 0 ? 0 : firstDay);
    const sF32 y = 194.0f + 19.0f * sF32(k);
    if (d > league->currentDay) {
      const sBool eligible = haveJumper ? CheckEligibility(d) : true;
      const sInt sprite = calendarTicks[d] && eligible ? 389 : 387;
      if (e.mouseMode) {
        e.SpriteButton(sprite, calendarTicks[d] ? 0 : 1, &calendarTicks[d], 354, y + 1.0f, false, false, false, true,
                       false);
      } else {
        // Keys and pad: a check box that the focus reaches.
        e.DrawSprite(sprite, 354, y + 1.0f, -1, -1, e.FadeColour(sMENU_WHITE, 1), 0.95f);
        sInt chosen = 0;
        if (e.FocusValue(y - 6.0f, 1, &chosen)) calendarTicks[d] = calendarTicks[d] ? 0 : 1;
      }
    }
    sCalendarDate(text, 96, league->date[d]);
    e.DrawText(text, 380, y, 1, 1);
    const sInt hill = league->GetDayHill(d);
    e.DrawText(hill >= 0 && hill < sHILL_COUNT ? hillInfo[hill].name : u"", 460, y, 1, 1);
    for (sInt c = 0; c < cups; c++)
      if (league->cups[c]->CompetitionOnDay(d) >= 0)
        e.DrawSprite(4, 601.0f + 14.0f * sF32(c), y + 4.0f, 611.0f + 14.0f * sF32(c), y + 14.0f,
                     e.FadeColour(sCalendarCupColours[c], 1), 0.94f);
  }
}
