// The career data files: each loader over tiny fixture files (happy path, every wrong-token message with its
// record number, short files, text wrap), and the free data set's files.
#include <gtest/gtest.h>

#include <memory>

#include "game/menu.hpp"
#include "tests/game/menu/menu_fixture.hpp"
#include "tools/gen_career.hpp"

namespace {

using lark_test::Narrow;
using lark_test::PakFiles;

// Stands at the top of every data file here: a remark line and a heading record closed by a
// semicolon. The loaders pass over both, so record numbers in their messages start at 0 with the
// record after it. The tests build such files as text, put them in a PakFiles and load them by
// name.
const char* const kHeader = "# fixture\n\"header\" 1 2.0 ;\n";

// One record of 17 tokens: picture, three names, eight whole numbers and a text, then the three
// names and the text of the second language. Counted from 0, the salary is token 11 and the two
// texts are 12 and 16, the numbers the error messages give.
std::string Trainer(int picture, const std::string& name, const std::string& text = "Short.") {
  return std::to_string(picture) + " \"" + name + "\" \"Sur" + name + "\" \"Land\" 50 1 2 3 4 5 2 300 \"" + text +
         "\" \"" + name + "2\" \"Sur2\" \"Land2\" \"Text two\" ;\n";
}

// One record fills the same slot of both arrays: the numbers go to both, while names and text come
// from each language's own tokens. Reading ends after the requested two records, so the words
// behind them do no harm.
TEST(CareerFiles, TrainersFillBothCopies) {
  PakFiles pak({{"t.txt", std::string(kHeader) + Trainer(7, "Anno") + Trainer(8, "Bero") + "extra ignored"}});
  sTrainer a[2], b[2];
  ASSERT_TRUE(LOADTRAINER("t.txt", a, b, 2));
  // The index is the record's place in the file, not its picture number, which is 8 here.
  EXPECT_EQ(a[1].index, 1);
  EXPECT_EQ(b[1].index, 1);
  EXPECT_EQ(Narrow(a[0].forename), "Anno");
  EXPECT_EQ(Narrow(a[0].surname), "SurAnno");
  EXPECT_EQ(Narrow(a[0].land), "Land");
  EXPECT_EQ(Narrow(a[0].text[0]), "Short.");
  EXPECT_EQ(Narrow(a[0].text[1]), "");
  EXPECT_EQ(Narrow(b[0].forename), "Anno2");
  EXPECT_EQ(Narrow(b[0].land), "Land2");
  EXPECT_EQ(Narrow(b[0].text[0]), "Text two");
  for (const sTrainer* t : {&a[1], &b[1]}) {
    EXPECT_EQ(t->age, 50);
    EXPECT_EQ(t->power, 1);
    EXPECT_EQ(t->fitness, 2);
    EXPECT_EQ(t->sprungkraft, 3);
    EXPECT_EQ(t->motivation, 4);
    EXPECT_EQ(t->gwicht, 5);
    EXPECT_EQ(t->sprachart, 2);
    EXPECT_EQ(t->gehalt, 300);
  }
  // A missing file is only reported through the return value; wrong contents end the program.
  EXPECT_FALSE(LOADTRAINER("missing.txt", a, b, 2));
}

TEST(CareerFiles, TextBreaksAtBlanksIntoSixLines) {
  // 60 characters: "aaaa ... " words of 9 letters and a blank.
  std::string words;
  for (int i = 0; i < 6; i++) words += std::string(9, char('a' + i)) + " ";
  // Without the last blank the text has 59 characters.
  words.pop_back();
  lark_test::LogCapture log;
  sTrainer t;
  std::u16string w(words.begin(), words.end());
  // The 50 is the size of one line with its terminator, so 49 characters can be seen. The last
  // argument is the record number, used only in the overflow message.
  sBreakCareerText(&t.text[0][0], 50, w.c_str(), 3);
  // Five words and four blanks make 5 * 9 + 4 = 49, which just fits.
  EXPECT_EQ(Narrow(t.text[0]), words.substr(0, 49));  // five words, the blank at 49 dropped
  EXPECT_EQ(Narrow(t.text[1]), std::string(9, 'f'));
  // Lines that get no text are emptied.
  EXPECT_EQ(Narrow(t.text[2]), "");
  EXPECT_FALSE(log.Contains("Text zu lang"));

  // No blank in the first 50 characters: the line is cut hard at 49 and always terminated.
  std::u16string solid(120, u'x');
  sBreakCareerText(&t.text[0][0], 50, solid.c_str(), 3);
  EXPECT_EQ(Narrow(t.text[0]), std::string(49, 'x'));
  // The cut drops no character: 120 = 49 + 49 + 22.
  EXPECT_EQ(Narrow(t.text[2]), std::string(22, 'x'));

  // Seven lines' worth: the overflow is logged with the record number and the six lines.
  std::u16string longText;
  // Two words with their blank need 81 characters, so each takes a line of its own and the seventh
  // finds no room.
  for (int i = 0; i < 7; i++) longText += std::u16string(40, char16_t('a' + i)) + u" ";
  sBreakCareerText(&t.text[0][0], 50, longText.c_str(), 12);
  EXPECT_EQ(Narrow(t.text[5]), std::string(40, 'f'));
  auto lines = log.Lines();
  // An empty line, the message and the six lines that were kept.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "\n");
  EXPECT_EQ(lines[1], "!!! Text zu lang! Zeile: 12 !!!\n");
  EXPECT_EQ(lines[2], std::string(40, 'a') + "\n");
  EXPECT_EQ(lines[7], std::string(40, 'f') + "\n");
}

// Unlike the wax technicians' file, this one may not be short: where record 1 should begin, the
// end of the file is not the picture number the loader wants.
TEST(CareerFiles, TrainerFileMustHoldEveryRecord) {
  PakFiles pak({{"t.txt", std::string(kHeader) + Trainer(1, "Anno")}});
  sTrainer a[2], b[2];
  EXPECT_EXIT(LOADTRAINER("t.txt", a, b, 2), testing::ExitedWithCode(1), "LOADTRAINER: 0 picture error; lnr:1");
}

// The values index kGood in LoadTwo, so both lists must keep the same order.
enum Loader { kTrainers, kWaxMen, kEvents, kSponsors, kWaxKinds };
// One wrong record and the message it must cause. The message is used as a regular expression,
// which is why brackets in it are escaped.
struct BadToken {
  Loader loader;
  const char* file;  // fixture text after the header and one good record
  const char* message;
};

// Runs a loader over two records: a good one, then the case's.
void LoadTwo(Loader loader, const std::string& second) {
  // One valid record for each loader, in the order of the enum. Each has to satisfy its loader in
  // full, or the run would end at record 0 and not at the case's record.
  static const std::string kGood[] = {Trainer(1, "Anno"),
                                      "80 70 20 500 \"Ilse\" \"Sur\" 40 60 \"L\" \"T\" \"L\" \"T\" ;\n",
                                      "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"ok\" \"ok\" ;\n",
                                      "1 1 \"a\" \"b\" \"c\" \"d\" ;\n", "\"ok\" 1 0 1 0 5.0 10 ;\n"};
  // The case's text comes second, so the expected record number is 1. That shows the number is
  // counted and not fixed.
  PakFiles pak({{"f.txt", std::string(kHeader) + kGood[loader] + second}});
  sTrainer t1[2], t2[2];
  sWaxMan m1[2], m2[2];
  auto e1 = std::make_unique<sEvent[]>(2), e2 = std::make_unique<sEvent[]>(2);
  auto s1 = std::make_unique<sSponsor[]>(2), s2 = std::make_unique<sSponsor[]>(2);
  sWaxKind w[2];
  sInt count = 0;
  // The return values are not looked at: a case is meant to end the program inside the loader.
  switch (loader) {
    case kTrainers:
      LOADTRAINER("f.txt", t1, t2, 2);
      break;
    case kWaxMen:
      LOADWAXM("f.txt", m1, m2, 2);
      break;
    case kEvents:
      LOADEVENTS("f.txt", e1.get(), e2.get(), 2);
      break;
    case kSponsors:
      LOADSPONSOR("f.txt", s1.get(), s2.get(), 2, count);
      break;
    case kWaxKinds:
      LOADWAX("f.txt", w, 2);
      break;
  }
}

// One test body for all loaders; the groups of cases below are added beside the tests of the
// loader they belong to.
class LoaderTokens : public testing::TestWithParam<BadToken> {};
TEST_P(LoaderTokens, WrongTokenIsFatalWithFieldAndRecord) {
  // The loader runs in a child process, since the fatal error ends it with exit code 1.
  EXPECT_EXIT(LoadTwo(GetParam().loader, GetParam().file), testing::ExitedWithCode(1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Trainer, LoaderTokens,
    testing::Values(
        BadToken{kTrainers, "\"x\" ;", "LOADTRAINER: 0 picture error; lnr:1"},
        BadToken{kTrainers, "1 2 ;", "LOADTRAINER: 1 name error; lnr:1"},
        BadToken{kTrainers, "1 \"a\" 2 ;", "LOADTRAINER: 2 name error; lnr: 1"},
        BadToken{kTrainers, "1 \"a\" \"b\" 3 ;", "LOADTRAINER: 3 land error, lnr: 1"},
        BadToken{kTrainers, "1 \"a\" \"b\" \"c\" 4.0 ;", "LOADTRAINER: 4 age error; lnr: 1"},
        BadToken{kTrainers, "1 \"a\" \"b\" \"c\" 1 2 3 4 5 6 7 \"x\" ;", "LOADTRAINER: 11 gehalt error; lnr: 1"},
        BadToken{kTrainers, "1 \"a\" \"b\" \"c\" 1 2 3 4 5 6 7 8 9 ;", "LOADTRAINER: 12 text error, lnr: 1"},
        BadToken{kTrainers, "1 \"a\" \"b\" \"c\" 1 2 3 4 5 6 7 8 \"t\" \"a\" \"b\" \"c\" ;",
                 "LOADTRAINER: 16 text error, lnr: 1"}));

// Twelve tokens: power, accuracy, least popularity, salary, two names, age, strength, then land
// and text for each language. The names stand only once.
std::string WaxMan(const std::string& name) {
  return "80 70 20 500 \"" + name + "\" \"Sur\" 40 60 \"Land\" \"Some text\" \"Land2\" \"Text two\" ;\n";
}

// Two records for three slots: the end of the file ends the loading and the call still succeeds.
// Both copies take their names from the same tokens, while land and text differ.
TEST(CareerFiles, WaxTechniciansShareNamesAndStopAtTheEnd) {
  PakFiles pak({{"w.txt", std::string(kHeader) + WaxMan("Ilse") + WaxMan("Jon")}});
  sWaxMan a[3], b[3];
  ASSERT_TRUE(LOADWAXM("w.txt", a, b, 3));
  EXPECT_EQ(Narrow(a[1].forename), "Jon");
  EXPECT_EQ(Narrow(b[1].forename), "Jon");
  EXPECT_EQ(Narrow(b[1].surname), "Sur");
  EXPECT_EQ(Narrow(a[0].land), "Land");
  EXPECT_EQ(Narrow(b[0].land), "Land2");
  EXPECT_EQ(Narrow(b[0].text[0]), "Text two");
  EXPECT_EQ(a[0].power, 80);
  EXPECT_EQ(b[0].accurracy, 70);
  EXPECT_EQ(b[0].minPopularity, 20);
  EXPECT_EQ(b[0].gehalt, 500);
  EXPECT_EQ(b[0].age, 40);
  EXPECT_EQ(b[0].strength, 60);
  EXPECT_EQ(a[2].forename[0], 0);  // short file: the third slot stays as it was
}

// The last case has nine valid tokens, 0 to 8, so the number in place of the first text is token
// 9.
INSTANTIATE_TEST_SUITE_P(WaxMan, LoaderTokens,
                         testing::Values(BadToken{kWaxMen, "\"x\" ;", "LOADWAXM: 0 power error; lnr: 1"},
                                         BadToken{kWaxMen, "1 2 3.5 ;", "LOADWAXM: 2 min pop error; lnr 1"},
                                         BadToken{kWaxMen, "1 2 3 4 5 ;", "LOADWAXM: 4 name error; lnr:1"},
                                         BadToken{kWaxMen, "1 2 3 4 \"a\" \"b\" 5 6 \"l\" 7 ;",
                                                  "LOADWAXM: 9 text error, lnr: 1"}));

// Eighteen whole numbers, then the text in both languages. The first eleven say when the event
// applies, the last seven what it changes. The default values mostly differ from their neighbours,
// so that a swapped pair is noticed.
std::string Event(const std::string& text,
                  const std::string& numbers = "1 0 28 2 5 40 0 10 90 0 500 1 -2 3 -1 0 4 -300") {
  return numbers + " \"" + text + "\" \"" + text + " 2\" ;\n";
}

TEST(CareerFiles, EventsReadInFileOrder) {
  PakFiles pak({{"e.txt", std::string(kHeader) + Event("Party night")}});
  auto a = std::make_unique<sEvent[]>(3);
  auto b = std::make_unique<sEvent[]>(3);
  // Old values are put in first, to show that the loader resets them and does not rely on fresh
  // slots.
  a[0].cooldown = b[0].cooldown = 7;
  a[0].empty = b[0].empty = 0;
  a[1].empty = 0;
  ASSERT_TRUE(LOADEVENTS("e.txt", a.get(), b.get(), 3));
  // The numbers must be the same in both languages.
  for (const sEvent* e : {&a[0], &b[0]}) {
    EXPECT_EQ(e->empty, 0);
    EXPECT_EQ(e->cooldown, 0);
    EXPECT_EQ(e->crash, 1);
    EXPECT_EQ(e->bmi, 0);
    EXPECT_EQ(e->age, 28);
    EXPECT_EQ(e->league, 2);
    EXPECT_EQ(e->rankingTo, 5);     // "WRL<" comes first in the file
    EXPECT_EQ(e->rankingFrom, 40);  // then "WRL>"
    EXPECT_EQ(e->motivation, 0);
    EXPECT_EQ(e->popularityMin, 10);
    EXPECT_EQ(e->popularityMax, 90);
    EXPECT_EQ(e->negotiation, 0);
    EXPECT_EQ(e->money, 500);
    EXPECT_EQ(e->jumpPowerChange, 1);
    EXPECT_EQ(e->fitnessChange, -2);
    EXPECT_EQ(e->motivationChange, 3);
    EXPECT_EQ(e->weightChange, -1);
    EXPECT_EQ(e->landingChange, 0);
    EXPECT_EQ(e->popularityChange, 4);
    EXPECT_EQ(e->moneyChange, -300);
  }
  EXPECT_EQ(Narrow(a[0].text), "Party night");
  EXPECT_EQ(Narrow(b[0].text), "Party night 2");
  // Slot 1 was set to 0 above, and the file has just one record.
  EXPECT_EQ(a[1].empty, 1);  // every slot is marked empty before reading
  EXPECT_EQ(b[2].empty, 1);
}

// These messages name the field and the token found in its place. With ten numbers, the semicolon
// stands where the eleventh, the money condition, should be; with seventeen, the quoted text
// stands in place of the last money change.
INSTANTIATE_TEST_SUITE_P(
    Event, LoaderTokens,
    testing::Values(BadToken{kEvents, "\"x\" ;", "LOADEVENTS \\(lnr:1\\): Crash error before \"x\""},
                    BadToken{kEvents, "0 0 1.5 ;", "LOADEVENTS \\(lnr:1\\): Age error before 1.5"},
                    BadToken{kEvents, "0 0 0 0 0 x ;", "LOADEVENTS \\(lnr:1\\): WRL> error before x"},
                    BadToken{kEvents, "0 0 0 0 0 0 0 0 0 0 ;", "LOADEVENTS \\(lnr:1\\): Geld trigger error before ;"},
                    BadToken{kEvents, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"t\" ;",
                             "LOADEVENTS \\(lnr:1\\): Geld error before \"t\""},
                    BadToken{kEvents, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"a\" 5 ;",
                             "LOADEVENTS \\(lnr:1\\): Desc. \\(e\\) error before 5"}));

// League and money are shared by both languages, name and text are not. The "%d" is kept as it
// stands, because the text serves later as a format for the money.
TEST(CareerFiles, SponsorsAreCountedAndUntaken) {
  PakFiles pak({{"s.txt", std::string(kHeader) + "2 150 \"Polar#Telecom\" \"Offer %d a day\" \"P2\" \"T2 %d\" ;\n" +
                              "3 900 \"Helion\" \"Helion %d\" \"H2\" \"T3 %d\" ;\n"}});
  auto a = std::make_unique<sSponsor[]>(4);
  auto b = std::make_unique<sSponsor[]>(4);
  // One mark lies in a slot the file fills and one in a slot it does not reach; both must be gone
  // after loading.
  a[0].taken = b[3].taken = 1;
  // Starts at -1, so the 2 must have been written by the loader, which counts the records read and
  // not the slots offered.
  sInt count = -1;
  ASSERT_TRUE(LOADSPONSOR("s.txt", a.get(), b.get(), 4, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a[0].Liga, 2);
  EXPECT_EQ(b[0].Geld, 150);
  EXPECT_EQ(Narrow(a[0].Name), "Polar#Telecom");
  EXPECT_EQ(Narrow(a[0].Text), "Offer %d a day");
  EXPECT_EQ(Narrow(b[0].Name), "P2");
  EXPECT_EQ(Narrow(b[1].Text), "T3 %d");
  EXPECT_EQ(a[0].taken, 0);
  EXPECT_EQ(a[1].empty, 0);
  EXPECT_EQ(a[2].empty, 1);
  EXPECT_EQ(b[3].taken, 0);
}

// League and money must be whole numbers, so 2.5 is refused. The last case gets as far as the
// second name and lacks only the second text.
INSTANTIATE_TEST_SUITE_P(Sponsor, LoaderTokens,
                         testing::Values(BadToken{kSponsors, "\"a\" ;", "LOADSPONSOR: Liga error, Zeile 1"},
                                         BadToken{kSponsors, "1 2.5 ;", "LOADSPONSOR: Geld error, Zeile 1"},
                                         BadToken{kSponsors, "1 2 3 ;", "LOADPONSOR: Name error, Zeile 1"},
                                         BadToken{kSponsors, "1 2 \"n\" \"t\" \"n\" ;",
                                                  "LOADSPONSOR: Text error, Zeile 1"}));

// Wax has one table for all languages, so the loader takes a single array. The amount is the one
// number with a decimal point, and a temperature may be negative. One record for two slots is
// enough here; the second keeps its empty name.
TEST(CareerFiles, WaxKinds) {
  PakFiles pak({{"w.txt", std::string(kHeader) + "\"Blue Frost\" 1 -15 1 4 30.5 340 ;\n"}});
  sWaxKind w[2];
  ASSERT_TRUE(LOADWAX("w.txt", w, 2));
  EXPECT_EQ(Narrow(w[0].Name), "Blue Frost");
  EXPECT_EQ(w[0].Art, 1);
  EXPECT_EQ(w[0].Temperatur, -15);
  EXPECT_EQ(w[0].Feuchte, 1);
  EXPECT_EQ(w[0].Guete, 4);
  EXPECT_FLOAT_EQ(w[0].Menge, 30.5f);
  EXPECT_EQ(w[0].Preis, 340);
  EXPECT_EQ(w[1].Name[0], 0);
}

// Number kinds are not converted in either direction: 5 is refused as an amount and 1.0 as a
// price. The pattern "G.*te" leaves open which characters stand between the two parts of the
// field's name.
INSTANTIATE_TEST_SUITE_P(Wax, LoaderTokens,
                         testing::Values(BadToken{kWaxKinds, "5 ;", "LOADWAX: Name error, Zeile 1"},
                                         BadToken{kWaxKinds, "\"a\" 1 0 1 0 5 10 ;", "LOADWAX: Menge error, Zeile 1"},
                                         BadToken{kWaxKinds, "\"a\" 1 0 1 x ;", "LOADWAX: G.*te error, Zeile 1"},
                                         BadToken{kWaxKinds, "\"a\" 1 0 1 0 5.0 1.0 ;",
                                                  "LOADWAX: Preis error, Zeile 1"}));

// The free data set's career files load without a message, with the counts the game needs.
TEST(CareerFiles, DataSetLoads) {
  // The files are produced by the generator and served from the PakFiles, so this checks what the
  // generator writes now.
  PakFiles pak(lark_test::GeneratedFiles(larkdata::CareerFiles));
  lark_test::LogCapture log;
  auto menu = std::make_unique<sMenu>();
  // Chosen before loading, as it decides which language's tables the plain table pointers refer
  // to, checked further down.
  menu->language = 1;
  menu->LoadGameData();
  EXPECT_FALSE(log.Contains("Text zu lang")) << log.Text();
  EXPECT_EQ(menu->sponsorCount, sSPONSOR_COUNT);
  // No slot may be left over, so the file must hold as many events as the table has room for.
  for (sInt i = 0; i < sEVENT_COUNT; i++) EXPECT_EQ(menu->eventTable[i].empty, 0) << i;
  for (sInt i = 0; i < sWAXMAN_COUNT; i++) EXPECT_NE(menu->waxManTable[i].forename[0], 0) << i;
  for (sInt i = 0; i < sWAXKIND_COUNT; i++) EXPECT_GT(menu->waxSorts[i].Menge, 0.0f) << i;
  // The default trainer costs nothing.
  EXPECT_EQ(menu->trainerTable[sDEFAULT_TRAINER].gehalt, 0);
  // Each offer is a format of one integer, the money.
  for (sInt i = 0; i < sSPONSOR_COUNT; i++) {
    sChar16 text[512];
    // The text itself is the format string, so it has to take exactly the one integer passed.
    sSPrintFW(text, 512, menu->sponsorTable[i].Text, 4321);
    EXPECT_NE(Narrow(text).find("4321"), std::string::npos) << i;
    EXPECT_TRUE(menu->sponsorTable[i].Liga >= 1 && menu->sponsorTable[i].Liga <= 3) << i;
  }
  sInt perLeague[4] = {};
  // Uses sprachart as an index, so it must lie between 0 and 3. The last trainer is left out, and
  // each of the values 1 to 3 must occur at least once.
  for (sInt i = 0; i < sTRAINER_COUNT - 1; i++) perLeague[menu->trainerTable[i].sprachart]++;
  EXPECT_GT(perLeague[1], 0);
  EXPECT_GT(perLeague[2], 0);
  EXPECT_GT(perLeague[3], 0);
  EXPECT_EQ(menu->trainerTable, menu->trainerLang1);
  // Changing the language only points the tables at the other copy, which was loaded along with
  // the first.
  menu->SetLanguage(0);
  EXPECT_EQ(menu->sponsorTable, menu->sponsorLang0);
  menu->FreeCareerTables();
  // Freeing clears the pointers of both languages, not just those of the one in use.
  EXPECT_EQ(menu->trainerLang1, nullptr);
  EXPECT_EQ(menu->eventLang0, nullptr);
}

TEST(CareerFiles, MissingFilesAndLanguagesAreFatal) {
  // The pack holds one unrelated file, so no career file can be found.
  PakFiles pak(std::map<std::string, std::string>{{"other.txt", "x"}});
  auto menu = std::make_unique<sMenu>();
  // The trainers are loaded first, so theirs is the message. The loader only returns false; it is
  // LoadGameData that makes this fatal.
  EXPECT_EXIT(menu->LoadGameData(), testing::ExitedWithCode(1), "LOADTRAINER: load error!");
  EXPECT_EXIT(menu->SetLanguage(3), testing::ExitedWithCode(1), "language: 3\n.*Unknown Language!");
}

}  // namespace
