// The incremental, parallel data-set build. A record beside the output (".larkdata-build") keeps, for every
// generator, the key of its last run (program, name and the contents of its declared sources) and the names
// of its files, and for every file written its size, time and hash. A generator whose key is unchanged and
// whose files are untouched is not run: its packed entries are taken from the packfile already there.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "compat/win32/process.hpp"
#include "tools/dataset.hpp"
#include "tools/hash64.hpp"

namespace larkdata {
namespace {

namespace fs = std::filesystem;

// Brings an output folder up to date in one pass through Build: read the record, pick the
// generators to run, run them on a worker pool, assemble the packfiles, write what differs, and
// save the record last. Generator jobs queue packing jobs on the same pool, and both leave their
// results in a shared vector of Run slots guarded by one mutex. Once the pool has drained, the
// rest runs on the calling thread and reads those slots without locking. If an old packfile does
// not match the record, Build starts over with the record ignored.
constexpr const char* kRecordName = ".larkdata-build";
constexpr const char* kCacheName = ".larkdata-cache";
constexpr const char* kRecordHeader = "larkdata-build 1";

// Where a generator's file goes: a packfile (0..3) or beside the program (-1).
struct OutputName {
  int pack;
  std::string name;
  // Orders by pack first and name second, so {-1, "z"} comes before {0, "a"}. Build's duplicate
  // check relies on this: the same name in two different packs counts as two outputs.
  bool operator<(const OutputName& o) const { return pack != o.pack ? pack < o.pack : name < o.name; }
};

struct FileStamp {
  uint64_t size = 0;
  int64_t time = 0;
  uint64_t hash = 0;
};

struct Record {
  std::map<std::string, uint64_t> keys;                     // generator -> key
  std::map<std::string, std::vector<OutputName>> outputs;   // generator -> its files, in order
  std::map<std::string, FileStamp> files;                   // path relative to the output folder -> stamp
};

std::string RelativeName(int pack, const std::string& name) { return pack >= 0 ? PackFileName(Pack(pack)) : name; }

// The record is a text file of tab-separated lines; anything unreadable gives an empty record (a full build).
Record ReadRecord(const std::string& path) {
  Record r;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kRecordHeader) return {};
  std::string current;
  while (std::getline(in, line)) {
    // Splitting yields at least one field, even for an empty line, so f[0] below can be read
    // without a check. "out\t2\ta.txt" gives three fields: "out", "2" and "a.txt".
    std::vector<std::string> f;
    for (size_t start = 0;;) {
      size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    try {
      if (f[0] == "gen" && f.size() == 3) {
        current = f[1];
        r.keys[current] = std::stoull(f[2], nullptr, 16);
        // Naming the entry creates an empty list, so a generator that made no files is still
        // present in outputs.
        r.outputs[current];
      } else if (f[0] == "out" && f.size() == 3 && !current.empty()) {
        r.outputs[current].push_back({std::stoi(f[1]), f[2]});
      } else if (f[0] == "file" && f.size() == 5) {
        r.files[f[1]] = {std::stoull(f[2]), std::stoll(f[3]), std::stoull(f[4], nullptr, 16)};
      } else {
        return {};
      }
    } catch (const std::exception&) {
      return {};
    }
  }
  return r;
}

std::string WriteRecordText(const Record& r, const std::vector<Generator>& generators) {
  std::ostringstream out;
  out << kRecordHeader << "\n";
  // Generators go out in their listed order and files in map order, so equal records give equal
  // text. Build compares the text to decide whether the record needs writing.
  for (const auto& g : generators) {
    auto key = r.keys.find(g.name);
    if (key == r.keys.end()) continue;
    out << "gen\t" << g.name << "\t" << HashHex(key->second) << "\n";
    for (const auto& o : r.outputs.at(g.name)) out << "out\t" << o.pack << "\t" << o.name << "\n";
  }
  for (const auto& [name, s] : r.files)
    out << "file\t" << name << "\t" << s.size << "\t" << s.time << "\t" << HashHex(s.hash) << "\n";
  return out.str();
}

// Size and modification time of a file on disk; false when it is missing.
bool StatFile(const fs::path& path, FileStamp& stamp) {
  // Fills size and time but leaves the hash alone, so checking a file costs no read of its
  // contents. The time is a raw tick count of the filesystem clock, used just for equality.
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return false;
  auto time = fs::last_write_time(path, ec);
  if (ec) return false;
  stamp.size = size;
  stamp.time = int64_t(time.time_since_epoch().count());
  return true;
}

// Identifies the running program's code: its build id, else its bytes.
uint64_t ProgramKey() {
  std::string id = lark_win32::ProgramBuildId();
  if (!id.empty()) return HashText(id, 1);
  Bytes exe;
  std::string error;
  if (!ReadFileBytes("/proc/self/exe", exe, error)) return 0;
  return Hash64(exe.data(), exe.size());
}

// A generator's key: the program, its name and the names and contents of its sources.
uint64_t GeneratorKey(const Generator& g, const std::string& sourceDir, uint64_t program) {
  // Each step takes the hash so far as its second argument, so the result depends on the order of
  // the sources as well as their contents. A folder with b.txt and a.txt adds the folder's name,
  // then "a.txt" and its bytes, then "b.txt" and its bytes; renaming a file therefore changes the
  // key too.
  uint64_t h = HashText(g.name, program);
  for (const auto& source : g.sources) {
    fs::path path = SourceFilePath(sourceDir, source);
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file(ec)) files.emplace_back(fs::relative(it->path(), path).generic_string(), it->path());
      // Directory iteration has no defined order; without the sort the same folder could give a
      // different key on another run or machine.
      std::sort(files.begin(), files.end());
    } else {
      files.emplace_back("", path);
    }
    h = HashText(source, h);
    for (const auto& [name, file] : files) {
      Bytes data;
      std::string error;
      h = HashText(name, h);
      // An unreadable file adds the word "missing" in place of its bytes, so the key changes once
      // the file can be read, and the generator runs again.
      h = ReadFileBytes(file.string(), data, error) ? Hash64(data.data(), data.size(), h) : HashText("missing", h);
    }
  }
  return h;
}

// A small pool of worker threads; Wait returns when every job (including jobs added by jobs) is done.
class Workers {
 public:
  explicit Workers(int count) {
    // The threads start in the constructor's body, when the mutex, queue and flags declared below
    // have already been initialised.
    for (int i = 0; i < count; i++) threads_.emplace_back([this] { Work(); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void Add(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
      // Counts jobs that are queued or running. A job that adds others raises the count before its
      // own share is taken off in Work, so the count cannot touch zero between a generator and its
      // packing jobs.
      open_++;
    }
    wake_.notify_one();
  }
  // Waits until all jobs are done, calling tick about ten times a second meanwhile.
  void Wait(const std::function<void()>& tick) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (open_ > 0) {
      // The timeout keeps tick running while a long job is busy; a finished job wakes the wait
      // earlier. The loop tests the count again, so an early or spurious wake does no harm.
      done_.wait_for(lock, std::chrono::milliseconds(100));
      // The pool's lock is released during tick because tick takes Build's mutex, while generator
      // jobs hold that mutex when they call Add. Keeping both here would take the two locks in the
      // opposite order and could deadlock.
      lock.unlock();
      tick();
      lock.lock();
    }
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        // Reached with an empty queue just when stop_ is set. Jobs still queued at that point are
        // run first, so destroying the pool drops none of them.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // The job runs with the lock released; otherwise the workers would run one at a time and a
      // job calling Add would block on itself.
      job();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        open_--;
      }
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  int open_ = 0;
  bool stop_ = false;
};

// What one run of a generator produced.
struct Run {
  std::unique_ptr<DataSet> ds;
  std::string error;
  std::vector<PackedEntry> packed[kPackCount];
  std::vector<Method> methods[kPackCount];
  int progressDone = 0, progressTotal = 0;
  bool running = false, finished = false;
  // Packing time is added up over threads, so four entries of one second each count as 4 s even
  // when four workers finish them in about one second.
  double runSeconds = 0, packSeconds = 0;  // the generator's own time; its entries' packing, summed
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One line per generator that ran, the slowest first, and the build's whole time.
void WriteTimes(std::ostream& out, const std::vector<Generator>& generators, const std::vector<Run>& runs,
                const std::vector<bool>& dirty, double wall) {
  std::vector<size_t> order;
  for (size_t i = 0; i < runs.size(); i++)
    if (dirty[i]) order.push_back(i);
  // The sort is stable, so generators with equal times stay in listed order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return runs[a].runSeconds + runs[a].packSeconds > runs[b].runSeconds + runs[b].packSeconds;
  });
  char line[160];
  for (size_t i : order) {
    std::snprintf(line, sizeof line, "larkdata: %-16s %7.2f s run, %7.2f s packing\n", generators[i].name,
                  runs[i].runSeconds, runs[i].packSeconds);
    out << line;
  }
  std::snprintf(line, sizeof line, "larkdata: generators and packing took %.2f s\n", wall);
  out << line;
}

// The progress line on a terminal: generators running and how far they are, entries packed.
class Status {
 public:
  explicit Status(std::ostream* out) : out_(out) {}
  void Show(const std::string& text) {
    if (!out_) return;
    // A longer text is cut to 97 characters plus "...", 100 in all, to keep it on one terminal
    // row; a carriage return cannot go back over a wrapped line.
    std::string line = text.size() > 100 ? text.substr(0, 97) + "..." : text;
    *out_ << "\r" << line << "\x1b[K" << std::flush;
    shown_ = true;
  }
  void Clear() {
    if (out_ && shown_) *out_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream* out_;
  bool shown_ = false;
};

bool WriteOutput(const fs::path& path, const Bytes& data, FileStamp& stamp, std::string& error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!WriteFileAtomic(path.string(), data, error)) return false;
  // The stamp is read after the file is in place, so it holds the size and time that the next
  // build will find. The hash comes from the bytes in memory.
  if (!StatFile(path, stamp)) {
    error = "cannot read back " + path.string();
    return false;
  }
  stamp.hash = Hash64(data.data(), data.size());
  return true;
}

bool Build(const std::vector<Generator>& generators, const std::string& outDir, const std::string& sourceDir,
           std::ostream& log, std::string& error, const BuildOptions& options, bool force) {
  const fs::path out(outDir);
  const std::string recordPath = (out / kRecordName).string();
  Record old = force ? Record{} : ReadRecord(recordPath);

  // Files that are as the last build left them.
  std::set<std::string> intact;
  // Size and time stand for the contents here; the stored hash is used later, to compare new
  // output with the old.
  for (const auto& [name, stamp] : old.files) {
    FileStamp now;
    if (StatFile(out / name, now) && now.size == stamp.size && now.time == stamp.time) intact.insert(name);
  }
  for (int p = 0; p < kPackCount; p++)
    if (!intact.count(PackFileName(Pack(p)))) old.files.erase(PackFileName(Pack(p)));

  // Generators to run: new, changed, or with a file that is missing or altered.
  const uint64_t program = ProgramKey();
  std::set<std::string> names;
  std::vector<uint64_t> keys;
  std::vector<bool> dirty;
  bool packDirty[kPackCount] = {};
  for (const auto& g : generators) {
    // The record's keys and outputs are looked up by name, so two generators sharing one would
    // overwrite each other's entries.
    if (!names.insert(g.name).second) {
      error = std::string("generator ") + g.name + " listed twice";
      return false;
    }
    keys.push_back(GeneratorKey(g, sourceDir, program));
    auto key = old.keys.find(g.name);
    bool run = key == old.keys.end() || key->second != keys.back();
    if (!run)
      for (const auto& o : old.outputs[g.name]) run = run || !intact.count(RelativeName(o.pack, o.name));
    dirty.push_back(run);
    // The packs this generator used to write must be rebuilt even if its new run adds nothing to
    // them. If a file moves from pack 0 to pack 2, pack 0 is marked here through the old outputs
    // and pack 2 later through the new ones.
    if (run)
      for (const auto& o : old.outputs[g.name])
        if (o.pack >= 0) packDirty[o.pack] = true;
  }
  for (const auto& [name, outputs] : old.outputs)  // generators no longer listed
    if (!names.count(name))
      for (const auto& o : outputs)
        if (o.pack >= 0) packDirty[o.pack] = true;
  // A missing or altered packfile is written again even when no generator has entries in it, so
  // the four files are there after a successful build.
  for (int p = 0; p < kPackCount; p++) packDirty[p] = packDirty[p] || !intact.count(PackFileName(Pack(p)));

  // Run them, several at once; each entry is packed as soon as its generator is done.
  std::vector<Run> runs(generators.size());
  std::mutex mutex;
  int packTotal = 0, packDone = 0;
  const auto buildStart = std::chrono::steady_clock::now();
  {
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of one.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    Workers workers(options.jobs > 0 ? options.jobs : int(cores));
    for (size_t i = 0; i < generators.size(); i++) {
      if (!dirty[i]) continue;
      workers.Add([&, i] {
        Run& run = runs[i];
        auto ds = std::make_unique<DataSet>(sourceDir, &generators[i]);
        ds->SetCacheDir((out / kCacheName).string());
        ds->SetProgressSink([&, i](int done, int total) {
          std::lock_guard<std::mutex> lock(mutex);
          runs[i].progressDone = done;
          runs[i].progressTotal = total;
        });
        {
          // The lock ends with this block, before the generator starts. The progress sink takes
          // the same mutex, so holding it through fn would deadlock on the first Progress call.
          std::lock_guard<std::mutex> lock(mutex);
          run.running = true;
        }
        std::string failure;
        const auto start = std::chrono::steady_clock::now();
        // An exception leaving a thread's function would end the process, so a generator's failure
        // is kept as text and reported after the pool has finished.
        try {
          generators[i].fn(*ds);
        } catch (const std::exception& e) {
          failure = e.what();
        }
        const double seconds = SecondsSince(start);
        // Held to the end of the job, so the status line sees the finished generator and its
        // packing total change together.
        std::lock_guard<std::mutex> lock(mutex);
        run.runSeconds = seconds;
        run.running = false;
        run.finished = true;
        run.error = failure;
        if (!failure.empty()) return;
        run.ds = std::move(ds);
        // Entries with the same bytes and method (a hill's scene under three names) are packed once.
        std::vector<std::vector<std::pair<int, size_t>>> groups;
        std::map<std::pair<uint64_t, Method>, std::vector<size_t>> byContent;
        for (int p = 0; p < kPackCount; p++) {
          const auto& entries = run.ds->Entries(Pack(p));
          run.packed[p].resize(entries.size());
          for (size_t k = 0; k < entries.size(); k++) {
            const PakInput& in = entries[k];
            auto& candidates = byContent[{Hash64(in.data.data(), in.data.size()), in.method}];
            // One past the last group means that no match was found, and a new group is opened
            // under that index.
            size_t g = groups.size();
            for (size_t c : candidates) {
              const auto [cp, ck] = groups[c][0];
              // An equal hash merely proposes a match; the bytes are compared too, so a hash
              // collision cannot give one entry the contents of another.
              if (run.ds->Entries(Pack(cp))[ck].data == in.data) g = c;
            }
            if (g == groups.size()) {
              candidates.push_back(g);
              groups.emplace_back();
            }
            groups[g].push_back({p, k});
          }
        }
        for (auto& group : groups) {
          packTotal += int(group.size());
          workers.Add([&, i, group = std::move(group)] {
            // Read without the lock, which is sound because the data set is no longer changed once
            // its generator has returned. Packing itself then runs in parallel, and the lock is
            // taken just to store the result.
            const PakInput& in = runs[i].ds->Entries(Pack(group[0].first))[group[0].second];
            const auto start = std::chrono::steady_clock::now();
            Packed packed = PackEntry(in.data, in.method);
            const double seconds = SecondsSince(start);
            std::lock_guard<std::mutex> lock2(mutex);
            runs[i].packSeconds += seconds;
            for (const auto& [p, k] : group) {
              const PakInput& e = runs[i].ds->Entries(Pack(p))[k];
              // Every place in the group gets its own name and its own copy of the packed bytes.
              runs[i].packed[p][k] = {e.name, uint32_t(e.data.size()), packed};
            }
            packDone += int(group.size());
          });
        }
      });
    }
    Status status(options.status);
    workers.Wait([&] {
      std::lock_guard<std::mutex> lock(mutex);
      int finished = 0, total = 0;
      std::string active;
      for (size_t i = 0; i < runs.size(); i++) {
        if (!dirty[i]) continue;
        total++;
        finished += runs[i].finished;
        if (!runs[i].running) continue;
        active += active.empty() ? " " : ", ";
        active += generators[i].name;
        if (runs[i].progressTotal > 0)
          active += " " + std::to_string(runs[i].progressDone) + "/" + std::to_string(runs[i].progressTotal);
      }
      // With one of three generators done, the line may read "larkdata: generators 1/3 fonts
      // 12/40, maps; packed 5/9"; the counts after a name appear once that generator has reported
      // a total.
      std::string line = "larkdata: generators " + std::to_string(finished) + "/" + std::to_string(total) + active;
      if (packTotal > 0) line += "; packed " + std::to_string(packDone) + "/" + std::to_string(packTotal);
      status.Show(line);
    });
    status.Clear();
  }
  if (options.times) WriteTimes(*options.times, generators, runs, dirty, SecondsSince(buildStart));
  // Errors are looked for in listed order, so the same failure is reported whichever thread failed
  // first. No packfile or file beside the program has been written at this point.
  for (size_t i = 0; i < runs.size(); i++) {
    if (dirty[i] && !runs[i].error.empty()) {
      error = std::string("generator ") + generators[i].name + ": " + runs[i].error;
      return false;
    }
  }

  // The new record of outputs; a name given by two generators is an error.
  Record now;
  std::set<OutputName> taken;
  for (size_t i = 0; i < generators.size(); i++) {
    const std::string name = generators[i].name;
    now.keys[name] = keys[i];
    auto& outputs = now.outputs[name];
    if (dirty[i]) {
      for (int p = 0; p < kPackCount; p++) {
        for (const auto& e : runs[i].ds->Entries(Pack(p))) outputs.push_back({p, e.name});
        if (!runs[i].ds->Entries(Pack(p)).empty()) packDirty[p] = true;
      }
      for (const auto& [file, data] : runs[i].ds->Beside()) outputs.push_back({-1, file});
    } else {
      // A generator that did not run keeps its recorded list, in the order in which its run added
      // the files.
      outputs = old.outputs[name];
    }
    for (const auto& o : outputs) {
      if (!taken.insert(o).second) {
        error = "\"" + o.name + "\" is made by more than one generator" +
                (o.pack >= 0 ? std::string(" in ") + PackFileName(Pack(o.pack)) : std::string(" beside the program"));
        return false;
      }
    }
  }

  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    error = "cannot create " + outDir + ": " + ec.message();
    return false;
  }
  int written = 0;
  // Packfiles: entries of generators that did not run come from the packfile already there.
  for (int p = 0; p < kPackCount; p++) {
    const std::string name = PackFileName(Pack(p));
    if (!packDirty[p]) {
      // A pack that is not dirty is known to be intact, so its stamp exists and still describes
      // the file on disk.
      now.files[name] = old.files[name];
      continue;
    }
    Bytes oldFile;
    std::vector<PakItem> oldItems;
    std::map<std::string, const PakItem*> oldByName;
    // Generators that did not run have entries here just when the packfile is intact, since an
    // altered one would have made them run. If it cannot be read, the map stays empty and the
    // first entry wanted from it leads to the full build below.
    if (intact.count(name) && ReadFileBytes((out / name).string(), oldFile, error) && ReadPak(oldFile, oldItems, error))
      for (const auto& it : oldItems) oldByName[it.name] = &it;
    std::vector<PackedEntry> entries;
    // Entries follow the listed order of generators whether they are new or reused, so the
    // packfile's bytes do not depend on which generators ran.
    for (size_t i = 0; i < generators.size(); i++) {
      if (dirty[i]) {
        for (auto& e : runs[i].packed[p]) entries.push_back(std::move(e));
        continue;
      }
      for (const auto& o : now.outputs[generators[i].name]) {
        if (o.pack != p) continue;
        auto it = oldByName.find(o.name);
        // The forced build reads no record and runs every generator, so it cannot come back to
        // this line; the restart happens at most once. Packs already written by this pass are
        // assembled anew there.
        if (it == oldByName.end() || !ItemInFile(oldFile, *it->second))
          return Build(generators, outDir, sourceDir, log, error, options, true);  // the record does not fit
        const uint8_t* at = oldFile.data() + it->second->offset;
        // The stored bytes are copied as they are, with their method and unpacked size, so nothing
        // is unpacked or packed again.
        Bytes stored(at, at + StoredSize(*it->second));
        entries.push_back({o.name, it->second->unpackedSize, {it->second->method, std::move(stored)}});
      }
    }
    Bytes file;
    if (!AssemblePak(entries, file, error)) {
      error = name + ": " + error;
      return false;
    }
    FileStamp& stamp = now.files[name];
    auto previous = old.files.find(name);
    // A generator may run again and still give the same bytes. Keeping the file and its old stamp
    // then leaves its modification time alone.
    if (previous != old.files.end() && intact.count(name) && previous->second.size == file.size() &&
        previous->second.hash == Hash64(file.data(), file.size())) {
      stamp = previous->second;  // same bytes: leave the file alone
      continue;
    }
    if (!WriteOutput(out / name, file, stamp, error)) return false;
    log << (out / name).string() << ": " << entries.size() << " files, " << file.size() << " bytes\n";
    written++;
  }
  // Files beside the program.
  for (size_t i = 0; i < generators.size(); i++) {
    for (const auto& o : now.outputs[generators[i].name]) {
      if (o.pack >= 0) continue;
      auto previous = old.files.find(o.name);
      if (!dirty[i]) {
        // The old stamp must exist: a generator with an output that is not intact would have been
        // marked to run.
        now.files[o.name] = previous->second;
        continue;
      }
      const Bytes& data = runs[i].ds->Beside().at(o.name);
      FileStamp& stamp = now.files[o.name];
      if (previous != old.files.end() && intact.count(o.name) && previous->second.size == data.size() &&
          previous->second.hash == Hash64(data.data(), data.size())) {
        stamp = previous->second;
        continue;
      }
      if (!WriteOutput(out / o.name, data, stamp, error)) return false;
      log << (out / o.name).string() << ": " << data.size() << " bytes\n";
      written++;
    }
  }
  // Files beside the program that no generator makes any more.
  for (const auto& [name, stamp] : old.files) {
    bool pak = false;
    for (int p = 0; p < kPackCount; p++) pak = pak || name == PackFileName(Pack(p));
    // An old file is removed just when it is still as the build left it; one that was altered
    // since stays on disk and drops out of the record.
    if (!pak && !now.files.count(name) && intact.count(name)) fs::remove(out / name, ec);
  }

  std::string text = WriteRecordText(now, generators);
  Bytes previousText;
  std::string ignored;
  // The record is saved after the files it describes. If an earlier write fails, the old record
  // remains, and files already replaced normally no longer match their stamps, so their generators
  // run again next time.
  if (!ReadFileBytes(recordPath, previousText, ignored) || std::string(previousText.begin(), previousText.end()) != text) {
    if (!WriteFileAtomic(recordPath, Bytes(text.begin(), text.end()), error)) return false;
  }
  int ran = int(std::count(dirty.begin(), dirty.end(), true));
  if (ran == 0 && written == 0)
    log << outDir << ": up to date\n";
  else
    log << outDir << ": " << ran << " of " << generators.size() << " generators run, " << written << " files written\n";
  return true;
}

}  // namespace

bool BuildDataSet(const std::vector<Generator>& generators, const std::string& outDir, const std::string& sourceDir,
                  std::ostream& log, std::string& error, const BuildOptions& options) {
  return Build(generators, outDir, sourceDir, log, error, options, false);
}

bool BuildDataSet(const std::string& outDir, const std::string& sourceDir, std::ostream& log, std::string& error,
                  const BuildOptions& options) {
  return BuildDataSet(Generators(), outDir, sourceDir, log, error, options);
}

}  // namespace larkdata
