// larkdata commands: pak create/list/extract, image convert, obj dump and build.
#include "tools/larkdata.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "compat/win32/process.hpp"
#include "tools/dataset.hpp"
#include "tools/imageconvert.hpp"
#include "tools/objdump.hpp"
#include "tools/pakfile.hpp"

namespace larkdata {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage:\n"
    "  larkdata pak create OUT.pak [--method 0|b|k|best] FILES-OR-DIRS...\n"
    "      a file is stored under its file name, a folder's files under their paths inside it\n"
    "      (default method: best)\n"
    "  larkdata pak list FILE.pak\n"
    "  larkdata pak extract FILE.pak DIR\n"
    "  larkdata obj dump FILE\n"
    "      prints an object file's objects: save index, class id and record words\n"
    "  larkdata build DIR [--source DATA-DIR] [--jobs N]\n"
    "      brings the free data set in DIR up to date (packfile.pak, balance.pak, levels.pak, speech.pak\n"
    "      and the files beside the program), running only the generators whose code or sources changed\n"
    "  larkdata image convert IN OUT [--format NAME] [--mips]\n"
    "      converts between .bmp, .pic, .scl and .raw (OUT only), to a pixel format, with mips\n"
    "  --verbose (with any command) shows the game library's log lines on standard error,\n      with build also each generator's run and packing time\n";

// Returns 2 so that a command can print the usage and leave in one statement.
int Usage(std::ostream& err) {
  err << kUsage;
  return 2;
}

// Entry names use "/" whatever the host; folders are added sorted so that packfiles are reproducible.
bool CollectInputs(const std::vector<std::string>& args, Method method, std::vector<PakInput>& inputs,
                   std::string& error) {
  // Inputs keep the order of the arguments; only the files within one folder are sorted. The first
  // file that cannot be read ends the whole collection with its reason in error.
  for (const auto& arg : args) {
    std::error_code ec;
    // A path that does not exist is not a directory either, so it goes to the file branch, where
    // the read reports it.
    if (fs::is_directory(arg, ec)) {
      std::vector<std::pair<std::string, fs::path>> files;
      for (auto it = fs::recursive_directory_iterator(arg, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        // The stored name is relative to the folder given: for the argument "data", the file
        // data/a/b.txt becomes "a/b.txt".
        if (it->is_regular_file(ec)) files.emplace_back(fs::relative(it->path(), arg).generic_string(), it->path());
      }
      // The loop ends both at the last entry and on an error, so the error code tells a full
      // listing from a broken one.
      if (ec) {
        error = "cannot list " + arg + ": " + ec.message();
        return false;
      }
      // The name is the first half of each pair and so decides the order.
      std::sort(files.begin(), files.end());
      for (const auto& [name, path] : files) {
        PakInput in{name, {}, method};
        if (!ReadFileBytes(path.string(), in.data, error)) return false;
        inputs.push_back(std::move(in));
      }
    } else {
      // Only the last part of the path is kept: gfx/logo.bmp is stored as logo.bmp.
      PakInput in{fs::path(arg).filename().string(), {}, method};
      if (!ReadFileBytes(arg, in.data, error)) return false;
      inputs.push_back(std::move(in));
    }
  }
  return true;
}

int PakCreate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err);
  std::string output = args[0];
  Method method = Method::Best;
  std::vector<std::string> sources;
  // Options and sources may be mixed after the output name. The method is applied once all
  // arguments are read, so it holds for sources named before it too.
  for (size_t i = 1; i < args.size(); i++) {
    if (args[i] == "--method") {
      if (i + 1 >= args.size() || !ParseMethod(args[i + 1], method)) return Usage(err);
      i++;
    } else {
      sources.push_back(args[i]);
    }
  }
  if (sources.empty()) return Usage(err);
  std::vector<PakInput> inputs;
  std::string error;
  Bytes file;
  // The steps run in this order and stop at the first failure, so the output is not touched until
  // all inputs are read and the whole packfile is built in memory.
  if (!CollectInputs(sources, method, inputs, error) || !BuildPak(inputs, file, error) ||
      !WriteFileAtomic(output, file, error)) {
    err << "larkdata: " << error << "\n";
    return 1;
  }
  out << output << ": " << inputs.size() << " files, " << file.size() << " bytes\n";
  return 0;
}

// Fills both the raw bytes and the entry table; the items carry offsets and sizes, so the bytes
// must be kept to check or extract them. On failure the message is already written and the caller
// only returns its code.
bool LoadPak(const std::string& path, Bytes& file, std::vector<PakItem>& items, std::ostream& err) {
  std::string error;
  if (!ReadFileBytes(path, file, error) || !ReadPak(file, items, error)) {
    err << "larkdata: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

int PakList(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) return Usage(err);
  Bytes file;
  std::vector<PakItem> items;
  if (!LoadPak(args[0], file, items, err)) return 1;
  // The sums are 64 bits wide because the sizes of several entries can add up to more than 32 bits
  // hold.
  uint64_t packed = 0, unpacked = 0;
  size_t outside = 0;
  out << "method     packed   unpacked  name\n";
  for (const auto& it : items) {
    char line[64];
    // A method byte outside printable ASCII is shown as "?", so it cannot disturb the terminal or
    // the columns.
    std::snprintf(line, sizeof(line), "%-6c %10u %10u  ", it.method >= 32 && it.method < 127 ? it.method : '?',
                  it.packedSize, it.unpackedSize);
    out << line << it.name << "\n";
    packed += it.packedSize;
    unpacked += it.unpackedSize;
    // Such an entry is still listed and counted in the totals; the command finishes the table
    // first and then returns 1.
    if (!ItemInFile(file, it)) {
      err << "larkdata: " << args[0] << ": " << it.name << ": data outside the file (" << StoredSize(it)
          << " bytes at " << it.offset << ", file " << file.size() << " bytes)\n";
      outside++;
    }
  }
  out << items.size() << " entries, " << packed << " bytes stored, " << unpacked << " bytes unpacked\n";
  if (outside) {
    err << "larkdata: " << args[0] << ": " << outside << " of " << items.size() << " entries lie outside the file\n";
    return 1;
  }
  return 0;
}

// A relative path without "." or ".." parts, or "" when the name must not be written to disk.
std::string SafeRelative(std::string name) {
  // Backslashes are turned first, so that "..\x" is split into parts and tested like "../x".
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name[0] == '/') return "";
  size_t start = 0;
  // The comparison includes the end of the string so that a trailing slash gives one more, empty
  // part: "a/" yields "a" and then "", and is refused. "a/b" leaves start at 4, past its size of
  // 3, and ends the loop.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return "";
    start = slash + 1;
  }
  return name;
}

int PakExtract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err);
  Bytes file;
  std::vector<PakItem> items;
  if (!LoadPak(args[0], file, items, err)) return 1;
  // An entry that fails is reported and counted, and the others are still extracted.
  int failed = 0;
  for (const auto& it : items) {
    std::string rel = SafeRelative(it.name);
    std::string error;
    Bytes data;
    if (rel.empty()) {
      error = "unsafe name, not written";
    } else if (ExtractItem(file, it, data, error)) {
      fs::path path = fs::path(args[1]) / rel;
      std::error_code ec;
      // The error code is not looked at: if the folder could not be made, the write that follows
      // fails and reports it.
      fs::create_directories(path.parent_path(), ec);
      // An empty error means success further down, so a failed write without a text is given one,
      // and a successful write clears whatever is there.
      if (!WriteFileAtomic(path.string(), data, error)) error = error.empty() ? "cannot write" : error;
      else error.clear();
    }
    if (!error.empty()) {
      err << "larkdata: " << it.name << ": " << error << "\n";
      failed++;
    }
  }
  out << items.size() - size_t(failed) << " of " << items.size() << " entries extracted\n";
  return failed ? 1 : 0;
}

// The data/ folder: --source, else $LARK_SOURCE_DIR/data, else the first data/ beside a CMakeLists.txt
// above the program, else ./data.
std::string FindSourceDir() {
  // An empty variable counts as unset. The folder it names is taken as it is, without a test that
  // it exists.
  if (const char* env = std::getenv("LARK_SOURCE_DIR"); env && *env) return std::string(env) + "/data";
  std::error_code ec;
  // The link to the running program is a Linux feature. Where it cannot be read, ec is set, the
  // search is skipped and the result is "data".
  fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  // Looks in at most five folders, beginning with the program's own: for /w/out/bin/larkdata these
  // are /w/out/bin, /w/out, /w and then the root.
  for (int up = 0; !ec && up < 5 && !dir.empty(); up++, dir = dir.parent_path()) {
    std::error_code missing;  // a folder without them is no error
    if (fs::is_directory(dir / "data", missing) && fs::exists(dir / "CMakeLists.txt", missing))
      return (dir / "data").string();
    // The root is its own parent, so without this the remaining rounds would test it again.
    if (dir == dir.root_path()) break;
  }
  return "data";
}

int Build(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool verbose) {
  std::string outDir, source;
  BuildOptions options;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--source") {
      if (i + 1 >= args.size()) return Usage(err);
      source = args[++i];
    } else if (args[i] == "--jobs") {
      if (i + 1 >= args.size()) return Usage(err);
      // atoi gives 0 for text that is not a number, so the test below refuses "x" as well as 0 and
      // negative counts.
      options.jobs = std::atoi(args[++i].c_str());
      if (options.jobs <= 0) return Usage(err);
    } else if (outDir.empty()) {
      // The first argument that is not one of the options is the target folder; a second one is
      // bad usage.
      outDir = args[i];
    } else {
      return Usage(err);
    }
  }
  if (outDir.empty()) return Usage(err);
  // The search runs only when --source gave nothing, so the option wins over the environment.
  if (source.empty()) source = FindSourceDir();
  std::string error;
  // The progress line goes to the terminal only (the standard error stream when it is one).
  if (&err == &std::cerr && lark_win32::IsTerminal(true)) options.status = &err;
  if (verbose) options.times = &err;
  if (!BuildDataSet(outDir, source, out, error, options)) {
    err << "larkdata: " << error << "\n";
    return 1;
  }
  return 0;
}

void DropLog(const sChar*) {}
void LogToStderr(const sChar* text) { sWriteLog(text, true); }

// The game library's log lines are not results: dropped, or with --verbose shown on standard error.
class LogScope {
 public:
  explicit LogScope(bool verbose) : old_(sSetLogSink(verbose ? LogToStderr : DropLog)) {}
  ~LogScope() { sSetLogSink(old_); }

 private:
  // The sink that was set before this scope, put back when it ends so that a caller's own logging
  // goes on as before.
  sLogSinkFn old_;
};

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool verbose) {
  // The pointers lead into the strings of args, so args must stay unchanged while a command uses
  // them.
  std::vector<const char*> argv;  // from the command's second word ("convert", "dump")
  for (size_t i = 1; i < args.size(); i++) argv.push_back(args[i].c_str());
  const int argc = int(argv.size());
  // An unknown second word matches none of the returns and falls through to the usage text at the
  // end.
  if (args.size() >= 2 && args[0] == "pak") {
    std::vector<std::string> rest(args.begin() + 2, args.end());
    if (args[1] == "create") return PakCreate(rest, out, err);
    if (args[1] == "list") return PakList(rest, out, err);
    if (args[1] == "extract") return PakExtract(rest, out, err);
  }
  // This command takes no streams: its results and messages go to std::cout and std::cerr, not to
  // out and err.
  if (args.size() >= 2 && args[0] == "image" && args[1] == "convert") return ImageConvertMain(argc, argv.data());
  if (args.size() >= 2 && args[0] == "obj" && args[1] == "dump") return ObjDumpMain(argc, argv.data(), out, err);
  if (!args.empty() && args[0] == "build") return Build(std::vector<std::string>(args.begin() + 1, args.end()), out, err, verbose);
  return Usage(err);
}

}  // namespace

int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // The program name is skipped only when there is one; with argc 0, the start would otherwise lie
  // behind the end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto verbose = std::find(args.begin(), args.end(), "--verbose");
  // Kept as a bool because the erase below invalidates the iterator.
  const bool isVerbose = verbose != args.end();
  // Must live until Run has returned, since the commands log while they work.
  LogScope log(isVerbose);
  // Taken out before the commands see their arguments, so the option may stand anywhere on the
  // line.
  if (isVerbose) args.erase(verbose);
  return Run(args, out, err, isVerbose);
}

}  // namespace larkdata
