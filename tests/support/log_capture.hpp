// Test helpers: capture log lines, make scratch folders.
#pragma once

#include <string>
#include <vector>

namespace lark_test {

// Collects every line handed to sDebugOutput while alive; restores the previous sink afterwards.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  std::string Text() const;  // all lines joined
  bool Contains(const std::string& part) const;
  void Clear();

 private:
  void (*previous_)(const char*);
};

// A fresh empty folder below the build folder's scratch area, removed when the object dies.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The source tree's folder (for fixtures under tests/).
std::string SourceDir();

// The free data set built into the build folder ("data"). A test program that calls this gets the data
// set's build (the test dataset_build) run before it.
std::string DataSetDir();

}  // namespace lark_test
