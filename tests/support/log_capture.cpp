/*
 * Gathers log output in one process-wide list, which a LogCapture creates and deletes, and builds
 * scratch and data folders from environment variables. The sink is a plain function without a
 * context pointer, so the list has to be global; the mutex guards it against logging from other
 * threads.
 */
#include "tests/support/log_capture.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "base/_types.hpp"

namespace lark_test {
namespace {

std::mutex gMutex;
std::vector<std::string>* gLines = nullptr;

void CaptureSink(const char* text) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gLines) gLines->push_back(text);
}

}  // namespace

LogCapture::LogCapture() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLines) gLines = new std::vector<std::string>();
    gLines->clear();
  }
  // Outside gMutex: logging takes the log lock first and then gMutex (in CaptureSink).
  previous_ = sSetLogSink(CaptureSink);
}

LogCapture::~LogCapture() {
  // The sink goes back before the list is deleted. A call still under way then finds a null list
  // under the mutex and drops its text.
  sSetLogSink(previous_);
  std::lock_guard<std::mutex> lock(gMutex);
  delete gLines;
  gLines = nullptr;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLines ? *gLines : std::vector<std::string>();
}

std::string LogCapture::Text() const {
  std::string all;
  for (const auto& l : Lines()) all += l;
  return all;
}

bool LogCapture::Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gLines) gLines->clear();
}

ScratchDir::ScratchDir(const std::string& name) {
  const char* build = std::getenv("LARK_BUILD_DIR");
  std::filesystem::path base = build ? std::filesystem::path(build) / "scratch" : std::filesystem::temp_directory_path();
  // The process id keeps test programs that run at the same time out of each other's folders.
  path_ = (base / (name + "-" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports failure without throwing a filesystem error, which would
  // end the program if it left a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string SourceDir() {
  const char* src = std::getenv("LARK_SOURCE_DIR");
  return src ? src : ".";
}

std::string DataSetDir() {
  const char* build = std::getenv("LARK_BUILD_DIR");
  return std::string(build ? build : ".") + "/data";
}

}  // namespace lark_test
