// larkdata obj dump on hand-made object files.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "base/_types.hpp"
#include "tests/base/model/model_words.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/larkdata.hpp"
#include "tools/objdump.hpp"

namespace {

// Builds small object files word by word in memory and checks what the dump prints about them and
// whether the game would load them. The words are laid out low byte first, as a header, a table of
// classes, the records and an end word. Early tests call the dump on such images directly, later
// ones write them to a scratch file and run the command, and a table of cases compares the verdict
// text for good and broken files.
std::vector<unsigned char> Words(std::initializer_list<sU32> words) {
  std::vector<unsigned char> b;
  for (sU32 w : words)
    for (int i = 0; i < 4; i++) b.push_back((unsigned char)(w >> (8 * i)));
  return b;
}

// The first letter ends up in the lowest byte, so LIST is 5453494c as a number and reads as L, I,
// S, T in the file.
const sU32 LIST = sMakeId("LIST"), NAME = sMakeId("NAME"), MO3D = sMakeId("MO3D");

TEST(ObjDump, ShowsEveryObjectWithItsRecordWords) {
  // Four header words hold the signature, version 1, the object count 3 and a zero; three class
  // words follow. Each record repeats its class word first, and the dump leaves that word out of
  // its count: LIST has five words here and shows four. In all 21 words make the 84 bytes
  // reported.
  auto file = Words({0xDEADBEEF, 1, 3, 0, LIST, MO3D, NAME,  //
                     LIST, 1, 2, 1, 2,                        //
                     MO3D, 4, 0x41414141, 0xffffffff,         // a class the dump does not know
                     NAME, 1, 0, 0x00636261, 0xBADC0DED});
  std::string out;
  EXPECT_TRUE(ObjDumpImage(file.data(), file.size(), out));
  EXPECT_EQ(out,
            "object file, 84 bytes, version 1, 3 objects\n"
            "  #0 LIST (5453494c), 4 words\n"
            "     00000001 00000002 00000001 00000002                                      ................\n"
            "  #1 MO3D (44334f4d), 3 words\n"
            "     00000004 41414141 ffffffff                                               ....AAAA....\n"
            "  #2 NAME (454d414e), 3 words\n"
            "     00000001 00000000 00636261                                               ........abc.\n"
            "  end word badc0ded\n");
}

TEST(ObjDump, ReportsBrokenFilesAndBareImages) {
  std::string out;
  // Only the last word is wrong, by one, so the dump gets through the record before it complains.
  auto badEnd = Words({0xDEADBEEF, 1, 1, 0, NAME, NAME, 1, 0, 0, 0xBADC0DEE});
  EXPECT_FALSE(ObjDumpImage(badEnd.data(), badEnd.size(), out));
  EXPECT_NE(out.find("end word badc0dee (expected badc0ded)"), std::string::npos) << out;
  // Nine objects would need nine class words, but the whole file has six words.
  auto tooMany = Words({0xDEADBEEF, 1, 9, 0, NAME, 0xBADC0DED});
  EXPECT_FALSE(ObjDumpImage(tooMany.data(), tooMany.size(), out));
  EXPECT_NE(out.find("object count does not fit"), std::string::npos) << out;
  // The table says NAME while the record starts with LIST, so the two no longer agree.
  auto wrongRecord = Words({0xDEADBEEF, 1, 1, 0, NAME, LIST, 1, 0, 0xBADC0DED});
  EXPECT_FALSE(ObjDumpImage(wrongRecord.data(), wrongRecord.size(), out));
  EXPECT_NE(out.find("record 0 does not start with its class NAME"), std::string::npos) << out;
  EXPECT_FALSE(ObjDumpImage(nullptr, 0, out));

  // No header at all: the image starts with the class word of the bitmap, and its 10 words make 40
  // bytes.
  auto bare = Words({sMakeId("BMAP"), 1, 0, 1, 1, 4, 5, 0, 0xffffffff, 0x70616D62});
  EXPECT_TRUE(ObjDumpImage(bare.data(), bare.size(), out));
  EXPECT_NE(out.find("bare bitmap record, 40 bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("width 1\n"), std::string::npos) << out;
}

TEST(ObjDump, CommandReadsTheFile) {
  lark_test::ScratchDir dir("objdump");
  // The smallest file used here that the game also loads: a single list, which has no items.
  auto file = Words({0xDEADBEEF, 1, 1, 0, LIST, LIST, 1, 0, 0xBADC0DED});
  std::string path = dir.File("hill.scl");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  std::ostringstream out, err;
  const char* args[] = {"dump", path.c_str()};
  EXPECT_EQ(ObjDumpMain(2, args, out, err), 0);
  EXPECT_NE(out.str().find("#0 LIST"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("game: loads the file"), std::string::npos) << out.str();
  const char* missing[] = {"dump", "no-such-file.scl"};
  // A file that cannot be opened gives code 1, while a missing file argument, tested below, gives
  // code 2.
  EXPECT_EQ(ObjDumpMain(2, missing, out, err), 1);
  EXPECT_NE(err.str().find("cannot open no-such-file.scl"), std::string::npos);
  EXPECT_EQ(ObjDumpMain(1, args, out, err), 2);

  std::ostringstream out2;
  const char* cmd[] = {"larkdata", "obj", "dump", path.c_str()};
  EXPECT_EQ(larkdata::Main(4, cmd, out2, err), 0);
  // Going through the whole program must print the same dump. Only the leading part is compared,
  // because the stream from the direct calls was also handed to the two failing ones.
  EXPECT_EQ(out2.str(), out.str().substr(0, out2.str().size()));
}

// An object file of one root record (its class word and the record's words).
std::vector<unsigned char> OneObject(sU32 id, const lark_test::Words& record) {
  lark_test::Words w;
  // The class word goes in twice, once for the table and once to open the record. Four header
  // words and the table word take 20 bytes, so the class word is at byte 20 and the record's own
  // words start at byte 24, the position named in the verdicts below.
  w.U(0xDEADBEEF).U(1).U(1).U(0).U(id).U(id).Add(record).U(0xBADC0DED);
  std::vector<unsigned char> b;
  for (sU32 x : w.w)
    for (int i = 0; i < 4; i++) b.push_back((unsigned char)(x >> (8 * i)));
  return b;
}

TEST(ObjDump, SaysWhetherTheGameLoadsTheFileAndWhyNot) {
  lark_test::Words node = lark_test::NodeWords("root", 0);
  // A node whose children list holds the node itself.
  lark_test::Words cyclic = lark_test::NodeWords("loop", 0);
  // One word is taken out and four are put in at the same place, so everything after it moves by
  // three words but keeps its order.
  cyclic.w.erase(cyclic.w.begin() + 12);  // the children presence word 0 ...
  cyclic.w.insert(cyclic.w.begin() + 12, {1, 1, 1, 0});  // ... becomes a list of one item: object 0
  struct Case {
    const char* name;
    std::vector<unsigned char> file;
    const char* verdict;
  };
  // Each refusal has its own cause, and the expected text is compared in full, including
  // positions. In the end word case, 4 header words, 1 class word and 3 record words make 32
  // bytes, which is where the end word is looked for.
  const Case cases[] = {
      {"model node", OneObject(MO3D, node), "game: loads the file\n"},
      {"mesh", OneObject(sMakeId("ME3D"), lark_test::MeshWords(true)), "game: loads the file\n"},
      {"renderer-ready mesh", OneObject(sMakeId("HM3D"), lark_test::HwMeshWords()), "game: loads the file\n"},
      {"five bones", OneObject(sMakeId("ME3D"), lark_test::MeshWords(false, {{"bones", 5}})),
       "game: refuses the file: object #0 ME3D: its reader refused the record, which starts at byte 24\n"},
      {"a name", OneObject(NAME, lark_test::Words().U(7).U(0).U(0)),
       "game: refuses the file: object #0 NAME: the game has no class NAME\n"},
      {"list count past the end", OneObject(LIST, lark_test::Words().U(1).U(1000)),
       "game: refuses the file: object #0 LIST: its reader refused the record, which starts at byte 24\n"},
      {"cycle", OneObject(MO3D, cyclic),
       "game: refuses the file: object #0 MO3D: the model node \"loop\" is its own ancestor\n"},
      {"bare bitmap", Words({sMakeId("BMAP"), 9, 0, 1, 1, 4, 5, 0, 0xffffffff, 0x70616D62}),
       "game: refuses the file: the bitmap reader refused the bare BMAP record\n"},
      {"version 2", Words({0xDEADBEEF, 2, 1, 0, LIST, LIST, 1, 0, 0xBADC0DED}),
       "game: refuses the file: the file has version 2, the game reads version 1\n"},
      {"end word", Words({0xDEADBEEF, 1, 1, 0, LIST, LIST, 1, 0, 0xBADC0DEE}),
       "game: refuses the file: no end word 0xBADC0DED after the last record (at byte 32)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string verdict;
    bool accepted = ObjGameVerdict(c.file.data(), c.file.size(), verdict);
    EXPECT_EQ(verdict, c.verdict);
    // The return value has to agree with the text: true only together with the loading message.
    EXPECT_EQ(accepted, std::string(c.verdict) == "game: loads the file\n");
  }
  // The dump takes a record the game reads as long as its reader took it.
  std::string out;
  auto mesh = OneObject(sMakeId("ME3D"), lark_test::MeshWords(false));
  EXPECT_TRUE(ObjDumpImage(mesh.data(), mesh.size(), out));
  // The expected length comes from the generated mesh itself, without the class word, so it stays
  // right if the helper's mesh changes.
  EXPECT_NE(out.find("#0 ME3D (4433454d), " + std::to_string(lark_test::MeshWords(false).w.size()) + " words"),
            std::string::npos)
      << out;

  // The command exits 1 for a file the game refuses, with the reason after the dump.
  lark_test::ScratchDir dir("objdump-verdict");
  // The record is damaged but header, table and end word are in order, so the refusal comes from
  // the mesh reader.
  auto bad = OneObject(sMakeId("ME3D"), lark_test::MeshWords(false, {{"corners", 5}}));
  std::string path = dir.File("bad.scl");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), long(bad.size()));
  std::ostringstream o, e;
  const char* args[] = {"dump", path.c_str()};
  // The arguments are correct and the file can be opened, so this is code 1 and not 2.
  EXPECT_EQ(ObjDumpMain(2, args, o, e), 1);
  EXPECT_NE(o.str().find("game: refuses the file: object #0 ME3D"), std::string::npos) << o.str();
}

}  // namespace
