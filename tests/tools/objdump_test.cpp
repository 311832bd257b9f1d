// larkdata obj dump on hand-made object files.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "base/_types.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/larkdata.hpp"
#include "tools/objdump.hpp"

namespace {

std::vector<unsigned char> Words(std::initializer_list<sU32> words) {
  std::vector<unsigned char> b;
  for (sU32 w : words)
    for (int i = 0; i < 4; i++) b.push_back((unsigned char)(w >> (8 * i)));
  return b;
}

const sU32 LIST = sMakeId("LIST"), NAME = sMakeId("NAME"), MO3D = sMakeId("MO3D");

TEST(ObjDump, ShowsEveryObjectWithItsRecordWords) {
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
  auto badEnd = Words({0xDEADBEEF, 1, 1, 0, NAME, NAME, 1, 0, 0, 0xBADC0DEE});
  EXPECT_FALSE(ObjDumpImage(badEnd.data(), badEnd.size(), out));
  EXPECT_NE(out.find("end word badc0dee (expected badc0ded)"), std::string::npos) << out;
  auto tooMany = Words({0xDEADBEEF, 1, 9, 0, NAME, 0xBADC0DED});
  EXPECT_FALSE(ObjDumpImage(tooMany.data(), tooMany.size(), out));
  EXPECT_NE(out.find("object count does not fit"), std::string::npos) << out;
  auto wrongRecord = Words({0xDEADBEEF, 1, 1, 0, NAME, LIST, 1, 0, 0xBADC0DED});
  EXPECT_FALSE(ObjDumpImage(wrongRecord.data(), wrongRecord.size(), out));
  EXPECT_NE(out.find("record 0 does not start with its class NAME"), std::string::npos) << out;
  EXPECT_FALSE(ObjDumpImage(nullptr, 0, out));

  auto bare = Words({sMakeId("BMAP"), 1, 0, 1, 1, 4, 5, 0, 0xffffffff, 0x70616D62});
  EXPECT_TRUE(ObjDumpImage(bare.data(), bare.size(), out));
  EXPECT_NE(out.find("bare bitmap record, 40 bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("width 1\n"), std::string::npos) << out;
}

TEST(ObjDump, CommandReadsTheFile) {
  lark_test::ScratchDir dir("objdump");
  auto file = Words({0xDEADBEEF, 1, 1, 0, NAME, NAME, 1, 0, 0x00636261, 0xBADC0DED});
  std::string path = dir.File("hill.scl");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  std::ostringstream out, err;
  const char* args[] = {"dump", path.c_str()};
  EXPECT_EQ(ObjDumpMain(2, args, out, err), 0);
  EXPECT_NE(out.str().find("#0 NAME"), std::string::npos) << out.str();
  const char* missing[] = {"dump", "no-such-file.scl"};
  EXPECT_EQ(ObjDumpMain(2, missing, out, err), 1);
  EXPECT_NE(err.str().find("cannot open no-such-file.scl"), std::string::npos);
  EXPECT_EQ(ObjDumpMain(1, args, out, err), 2);

  std::ostringstream out2;
  const char* cmd[] = {"larkdata", "obj", "dump", path.c_str()};
  EXPECT_EQ(larkdata::Main(4, cmd, out2, err), 0);
  EXPECT_EQ(out2.str(), out.str().substr(0, out2.str().size()));
}

}  // namespace
