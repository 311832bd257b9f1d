// A save data set up as the front end does: 216 computer jumpers, the first ten with career blocks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/_object.hpp"
#include "game/loadsave.hpp"
#include "game/menu.hpp"

namespace lark_test {

// The jumpers hold plain pointers into careers, so that vector must not be resized. It is declared
// before save and therefore destroyed after it.
struct SaveWorld {
  std::vector<sJumperCareer> careers = std::vector<sJumperCareer>(10);
  std::vector<sJumper> opponents = std::vector<sJumper>(sSAVE_NAMES);
  std::unique_ptr<sSaveData> save = std::make_unique<sSaveData>();

  SaveWorld() {
    // InitNew derives the default distance records from these K points, so they must be set before
    // it runs.
    for (sInt h = 0; h < sHILL_COUNT; h++) hillKPoints[h] = 90.0f + sF32(h);
    for (sInt i = 0; i < sSAVE_NAMES; i++) {
      sJumper& j = opponents[i];
      if (i < 10) {
        careers[i].Clear();
        // Jumpers from the eleventh on are given no career block.
        j.Career = &careers[i];
      }
      j.Clear();
      std::u16string first = u"Jumper", last = u"No" + std::u16string(1, char16_t(u'A' + i % 26));
      j.SetName(first.c_str(), last.c_str());
      j.SetInt(ATTR_ID, 1000 + i);
    }
    save->Init(u"Player One", u"Player Two");
    save->InitNew(opponents.data());
  }

  // The serialised form of the present state.
  static std::vector<sU8> Serialised(const sSaveData& d) {
    std::vector<sU8> b(sMEMCARD_BUFFER, 0);
    // The buffer has the full card buffer size; afterwards it is cut to the bytes written, so
    // comparing two results also compares their lengths.
    sStream s(b.data(), sInt(b.size()));
    EXPECT_TRUE(d.Write(s));
    b.resize(s.Pos());
    return b;
  }
  std::vector<sU8> Serialised() const { return Serialised(*save); }

  // A state with something in every part.
  void Populate() {
    sSaveData& d = *save;
    auto* q = static_cast<sRecordEntryInt*>(d.quizRecords->Entries[0]);
    q->First = 5000;
    q->SetName(u"Quizzer");
    // The last hill and the last rank. Many values below also sit at the end of their arrays,
    // where a wrong size or offset shows.
    auto* r = static_cast<sRecordEntryReal*>(d.singlePointsRecords[40]->Entries[4]);
    r->Result.Distance = 141.5f;
    d.userJumpers.count = 2;
    sJumper& own = d.userJumpers.jumpers[1];
    own.SetDefaults();
    own.SetInt(ATTR_ID, 502);
    own.SetByte(ATTR_CAREER, 1);
    // Lands in careers[1], which own jumper 1 shares with the second computer jumper.
    own.AddCareerSeries4(3.0f, 1, 2, 3, 4);
    own.AddRecentResult(7);
    d.userJumpers.jumpers[9].SetInt(ATTR_MONEY, 99);
    d.career.ResetHeader();
    d.career.leagueIndex = 1;
    // Index and pointer must name the same league: the index is stored, and the reader finds the
    // pointer from it.
    d.career.league = sLeagueOf(1);
    d.career.header[0] = 502;
    d.career.savedDay = 6;
    d.career.flags[3] = 0;
    d.career.results[5].jumperId[2] = 502;
    // The mark goes with the id above; the two are stored together as one number.
    d.career.results[5].career[2] = 1;
    d.career.results[5].slots[17] = {3, 60.0f, 0};
    d.career.savedRanking[71] = 33;
    d.career.betSlips[9].stake = 250;
    d.career.teams[7] = {350.0f, 4};
    d.career.careerValue5 = 12;
    d.options.language = 1;
    d.options.jumpKeys[4] = 57;
    d.challenges[23] = 1;
    d.names[215].Last[0] = u'Q';
    d.names[215].Last[1] = 0;
    d.savedHostAddress[0] = u'1';
    d.savedHostAddress[1] = 0;
  }
};

}  // namespace lark_test
