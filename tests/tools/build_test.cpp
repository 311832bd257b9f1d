// The data-set build: deterministic, incremental (only changed generators run, untouched files are not
// rewritten), and the checks on what generators declare and produce.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/log_capture.hpp"
#include "tools/dataset.hpp"
#include "tools/larkdata.hpp"

namespace {

namespace fs = std::filesystem;
using larkdata::Bytes;
using larkdata::Pack;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below dir by relative name: its bytes, or its modification time.
std::map<std::string, Bytes> Contents(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).generic_string()] = ReadBytes(e.path());
  return files;
}
std::map<std::string, fs::file_time_type> Times(const fs::path& dir) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) times[fs::relative(e.path(), dir).generic_string()] = e.last_write_time();
  return times;
}

std::string DataSources() {
  std::string src = lark_test::SourceDir();
  if (src == ".") src = fs::path(__FILE__).parent_path().parent_path().parent_path().string();
  return src + "/data";
}

TEST(DataBuild, SecondBuildRewritesNothingAndFreshBuildsAreByteIdentical) {
  // The tests' shared data set is one build; this one builds a second into a fresh folder (a whole data set
  // in a sanitizer build takes minutes, so it is not built twice here).
  lark_test::ScratchDir dir("databuild");
  const fs::path a = lark_test::DataSetDir(), b = dir.File("b");
  {
    std::ostringstream log;
    std::string error;
    ASSERT_TRUE(larkdata::BuildDataSet(b.string(), DataSources(), log, error)) << error;
  }
  auto first = Contents(a), second = Contents(b);
  for (auto* files : {&first, &second}) {
    files->erase(".larkdata-build");  // the build's own record holds file times
    // The speech cache holds the synthesizer's raw output, an input of the build rather than its result.
    std::erase_if(*files, [](const auto& f) { return f.first.rfind(".larkdata-cache/", 0) == 0; });
  }
  EXPECT_GE(first.size(), 8u);
  EXPECT_TRUE(first == second);

  auto times = Times(b);
  std::ostringstream log;
  std::string error;
  ASSERT_TRUE(larkdata::BuildDataSet(b.string(), DataSources(), log, error)) << error;
  EXPECT_EQ(log.str(), b.string() + ": up to date\n");
  EXPECT_TRUE(Times(b) == times);
}

// Generators that count their runs; "two" reads a folder, "three" a file it does not declare.
std::atomic<int> gRunsOne{0}, gRunsTwo{0};
void One(larkdata::DataSet& ds) {
  gRunsOne++;
  ds.Add(Pack::Main, "one.txt", ds.Source("one.txt"));
}
void Two(larkdata::DataSet& ds) {
  gRunsTwo++;
  ds.Add(Pack::Levels, "two/a.bin", ds.Source("two/a.txt"), larkdata::Method::Range);
  ds.Add(Pack::Main, "two/b.bin", ds.Source("two/sub/b.txt"), larkdata::Method::Bits);
  ds.Progress(1, 2);
  ds.AddBeside("two.dat", ds.Source("two/a.txt"));
}
void Undeclared(larkdata::DataSet& ds) { ds.Source("one.txt"); }
void Clash(larkdata::DataSet& ds) { ds.AddBeside("two.dat", {1}); }

class IncrementalBuild : public testing::Test {
 protected:
  void SetUp() override {
    WriteText(src_ / "one.txt", std::string(3000, 'x'));
    WriteText(src_ / "two/a.txt", "ski jump ski jump ski jump ski jump");
    WriteText(src_ / "two/sub/b.txt", "telemark telemark telemark telemark");
  }
  // Builds into out; returns how many times each generator ran.
  std::pair<int, int> Build(const std::vector<larkdata::Generator>& gens, const fs::path& out, bool ok = true) {
    gRunsOne = gRunsTwo = 0;
    std::ostringstream log;
    error_.clear();
    EXPECT_EQ(larkdata::BuildDataSet(gens, out.string(), src_.string(), log, error_, {2, nullptr}), ok) << error_;
    return {gRunsOne.load(), gRunsTwo.load()};
  }
  lark_test::ScratchDir dir_{"incbuild"};
  fs::path src_ = dir_.File("data"), out_ = dir_.File("out");
  std::vector<larkdata::Generator> gens_ = {{"one", One, {"one.txt"}}, {"two", Two, {"two/"}}};
  std::string error_;
};

TEST_F(IncrementalBuild, OnlyWhatChangedRunsAndTheResultIsAFreshBuilds) {
  EXPECT_EQ(Build(gens_, out_), std::make_pair(1, 1));
  EXPECT_EQ(Build(gens_, out_), std::make_pair(0, 0));

  // A changed source runs its generator alone; files whose bytes stay the same keep their time.
  auto times = Times(out_);
  WriteText(src_ / "two/sub/b.txt", "gate gate gate gate gate");
  EXPECT_EQ(Build(gens_, out_), std::make_pair(0, 1));
  auto after = Times(out_);
  EXPECT_NE(after["packfile.pak"], times["packfile.pak"]);
  EXPECT_EQ(after["levels.pak"], times["levels.pak"]);
  EXPECT_EQ(after["two.dat"], times["two.dat"]);

  // A missing or altered file runs the generators that made it.
  fs::remove(out_ / "two.dat");
  EXPECT_EQ(Build(gens_, out_), std::make_pair(0, 1));
  EXPECT_EQ(ReadBytes(out_ / "two.dat"), ReadBytes(src_ / "two/a.txt"));
  { std::ofstream(out_ / "levels.pak", std::ios::app) << "x"; }
  EXPECT_EQ(Build(gens_, out_), std::make_pair(0, 1));
  { std::ofstream(out_ / "packfile.pak", std::ios::app) << "x"; }
  EXPECT_EQ(Build(gens_, out_), std::make_pair(1, 1));
  // A lost or damaged record gives a full build.
  WriteText(out_ / ".larkdata-build", "larkdata-build 1\ngen\tone\tzz\n");
  EXPECT_EQ(Build(gens_, out_), std::make_pair(1, 1));

  // The incremental result is byte for byte a fresh build's.
  const fs::path fresh = dir_.File("fresh");
  Build(gens_, fresh);
  auto inc = Contents(out_), full = Contents(fresh);
  inc.erase(".larkdata-build");
  full.erase(".larkdata-build");
  EXPECT_TRUE(inc == full);

  // A generator taken off the list takes its files along.
  EXPECT_EQ(Build({gens_[0]}, out_), std::make_pair(0, 0));
  EXPECT_FALSE(fs::exists(out_ / "two.dat"));
  std::vector<larkdata::PakItem> items;
  std::string error;
  ASSERT_TRUE(larkdata::ReadPak(ReadBytes(out_ / "packfile.pak"), items, error));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "one.txt");
}

TEST_F(IncrementalBuild, TimesListTheGeneratorsThatRan) {
  auto timesOf = [&] {
    std::ostringstream log, times;
    std::string error;
    larkdata::BuildOptions options{2, nullptr, &times};
    EXPECT_TRUE(larkdata::BuildDataSet(gens_, out_.string(), src_.string(), log, error, options)) << error;
    return times.str();
  };
  const std::string first = timesOf();
  EXPECT_NE(first.find("larkdata: one "), std::string::npos) << first;
  EXPECT_NE(first.find("larkdata: two "), std::string::npos) << first;
  EXPECT_NE(first.find(" s run, "), std::string::npos) << first;
  EXPECT_NE(first.find("larkdata: generators and packing took "), std::string::npos) << first;
  WriteText(src_ / "two/a.txt", "gate gate gate");
  const std::string second = timesOf();
  EXPECT_EQ(second.find("larkdata: one "), std::string::npos) << second;
  EXPECT_NE(second.find("larkdata: two "), std::string::npos) << second;
}

TEST_F(IncrementalBuild, FailuresWriteNothing) {
  Build(gens_, out_);
  auto before = Contents(out_);
  auto times = Times(out_);
  WriteText(src_ / "one.txt", "changed");
  Build({gens_[0], gens_[1], {"undeclared", Undeclared}}, out_, false);
  EXPECT_EQ(error_, "generator undeclared: \"one.txt\" is not among the sources the generator declares");
  Build({gens_[0], gens_[1], {"clash", Clash}}, out_, false);
  EXPECT_EQ(error_, "\"two.dat\" is made by more than one generator beside the program");
  Build({gens_[0], gens_[0]}, out_, false);
  EXPECT_EQ(error_, "generator one listed twice");
  EXPECT_TRUE(Contents(out_) == before);
  EXPECT_TRUE(Times(out_) == times);
}

}  // namespace
