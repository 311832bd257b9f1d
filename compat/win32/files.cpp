// Windows-shaped file calls over POSIX, with the path mapping described in files.hpp.
#include "compat/win32/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Owns the descriptor: deleting the object closes it.
struct FileObject : Win32Object {
  int fd;
  explicit FileObject(int f) : fd(f) {}
  ~FileObject() override { ::close(fd); }
};

// A snapshot of the matches, taken whole by FindFirstFileA. next is the index of the entry that
// FindNextFileA hands out next.
struct FindObject : Win32Object {
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

// Guards both gDriveFolders and gWriteHook.
std::mutex gConfigLock;
std::map<char, std::string> gDriveFolders;
std::function<bool(DWORD)> gWriteHook;

// Codes without a case of their own, such as EACCES or EXDEV, become ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Must run before any other call that can change errno. It returns FALSE so that a caller can fail
// in a single return statement.
BOOL FailErrno() {
  SetLastError(ErrorFromErrno(errno));
  return FALSE;
}

// Folds ASCII letters only, independent of the locale. Bytes of UTF-8 sequences pass unchanged, so
// accented letters still differ by case.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EqualFolded(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); i++)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return !a[i] && i == b.size();
}

bool Exists(const std::string& p) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(p.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The name of an entry of dir that equals name case-insensitively (the first in byte order), or "".
std::string FindFolded(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string best;
  while (dirent* e = ::readdir(d)) {
    // Taking the smallest match makes the result independent of the order readdir delivers: with
    // "Save" and "save" both present, "SAVE" gives "Save".
    if (EqualFolded(e->d_name, name) && (best.empty() || best > e->d_name)) best = e->d_name;
  }
  ::closedir(d);
  return best;
}

// Looks each level up case-insensitively when the path does not exist as written.
std::string ResolveCase(const std::string& path) {
  // An exact match wins over any case-folded one and avoids reading folders.
  if (path.empty() || Exists(path)) return path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    // Empty parts are dropped, so doubled and trailing slashes disappear from a path that has to
    // be looked up.
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::string cur = path[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); i++) {
    std::string cand = Join(cur, parts[i]);
    if (parts[i] == "." || parts[i] == ".." || Exists(cand)) {
      cur = cand;
      continue;
    }
    std::string found = FindFolded(cur, parts[i]);
    if (found.empty()) {
      // Nothing below a missing level can be looked up, so the rest is kept as written. This lets
      // new files be created: "save/New.dat" with only a folder "Save" gives "Save/New.dat".
      for (; i < parts.size(); i++) cur = Join(cur, parts[i]);
      return cur;
    }
    cur = Join(cur, found);
  }
  return cur;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string TempFolder() { return EnvOr("TMPDIR", "/tmp"); }

// The configured folder of a drive; false when only the default applies.
bool ConfiguredDrive(char drive, std::string& folder) {
  {
    // The lock covers just the table lookup. A folder set through SetDriveFolder takes precedence
    // over the environment variable.
    std::lock_guard<std::mutex> lock(gConfigLock);
    auto it = gDriveFolders.find(drive);
    if (it != gDriveFolders.end()) {
      folder = it->second;
      return true;
    }
  }
  char env[] = "LARK_DRIVE_X";
  // Index 11 is the X of the template. The letter must already be upper case, which MapPath
  // ensures by folding it.
  env[11] = drive;
  const char* v = std::getenv(env);
  if (v && *v) {
    folder = v;
    return true;
  }
  return false;
}

std::string DefaultDrive(char drive) {
  std::string home = EnvOr("HOME", TempFolder());
  std::string data = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  // With HOME=/home/u and XDG_DATA_HOME unset, drive C becomes
  // /home/u/.local/share/larkfell/drive_c.
  return data + "/larkfell/drive_" + char(drive - 'A' + 'a');
}

FileObject* AsFile(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  // Handles are stored as Win32Object pointers, so the cast back must name that same type. The
  // dynamic_cast then tells file handles from find handles and gives null for the wrong kind.
  return dynamic_cast<FileObject*>(static_cast<Win32Object*>(h));
}

// The file of a ReadFile/WriteFile call, with its count cleared; null (last error set) when unusable.
FileObject* IoTarget(HANDLE h, LPDWORD count, LPOVERLAPPED overlapped) {
  if (count) *count = 0;
  FileObject* f = AsFile(h);
  // Overlapped requests are refused, because reads and writes here work synchronously at the
  // descriptor's own position.
  if (!f || overlapped) {
    SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return f;
}

FindObject* AsFind(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  return dynamic_cast<FindObject*>(static_cast<Win32Object*>(h));
}

// Matches without recursion by remembering only the latest star. On a mismatch that star swallows
// one more character and matching resumes behind it. For "*.WAV" and "a.b.wav" the first dot
// matches, 'b' fails against 'W', and the star grows until the second dot fits. An earlier star
// need not be retried.
bool WildMatch(const char* pat, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pat == '?' || (*pat && *pat != '*' && Fold(*pat) == Fold(*name))) {
      pat++;
      name++;
    } else if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') pat++;
  return !*pat;
}

// Syncing a file does not make its directory entry durable, so after a rename the containing
// folder is synced as well.
bool FsyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const char* data, size_t size) {
  // write may accept only part of the data, so the loop continues with the remainder. An
  // interrupted call is repeated.
  while (size) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

namespace lark_win32 {

// Turns a Windows path into a POSIX one: backslashes become slashes, a drive letter is replaced by
// its folder, and then the case is resolved. Paths without a drive stay relative or absolute as
// given, and null is treated as an empty name.
std::string MapPath(const char* name) {
  std::string s = name ? name : "";
  std::replace(s.begin(), s.end(), '\\', '/');
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) {
    char drive = Fold(s[0]);
    std::string rest = s.substr(2);
    // Leading slashes are skipped, so "C:\x" and "C:x" both start at the drive's folder; there is
    // no current directory per drive.
    size_t skip = rest.find_first_not_of('/');
    rest = skip == std::string::npos ? "" : rest.substr(skip);
    std::string root;
    // The TEMP rule applies only to a drive without a configured folder. There "c:\temp\a.tmp"
    // becomes /tmp/a.tmp when TMPDIR is unset, while "c:\temperature" stays in the drive's default
    // folder, as the whole first part must match.
    if (!ConfiguredDrive(drive, root)) {
      size_t slash = rest.find('/');
      std::string first = rest.substr(0, slash);
      if (EqualFolded("TEMP", first)) {
        root = TempFolder();
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
      } else {
        root = DefaultDrive(drive);
      }
    }
    s = rest.empty() ? root : Join(root, rest);
  }
  return ResolveCase(s);
}

void SetDriveFolder(char drive, const std::string& folder) {
  std::lock_guard<std::mutex> lock(gConfigLock);
  drive = Fold(drive);
  // An empty folder removes the entry, so the environment variable or the default applies again.
  if (folder.empty())
    gDriveFolders.erase(drive);
  else
    gDriveFolders[drive] = folder;
}

void SetWriteFileHook(std::function<bool(DWORD count)> hook) {
  std::lock_guard<std::mutex> lock(gConfigLock);
  gWriteHook = std::move(hook);
}

}  // namespace lark_win32

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*share*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  bool rd = access & GENERIC_READ, wr = access & GENERIC_WRITE;
  // Asking for neither read nor write access still opens the file for reading.
  flags |= (rd && wr) ? O_RDWR : (wr ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    // O_EXCL makes the existence check and the creation one atomic step, so an existing file fails
    // with ERROR_FILE_EXISTS.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  std::string path = lark_win32::MapPath(name);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    FailErrno();
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // POSIX lets a directory be opened for reading, so directories are turned away here after the
  // open.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  // The conversion to the base pointer comes before the one to HANDLE, because AsFile casts the
  // handle back to that base.
  return static_cast<Win32Object*>(new FileObject(fd));
}

// Repeats short reads until count bytes have arrived or the file ends. Reaching the end is a
// success with a smaller count, 0 when already there. On an error, the count still reports the
// bytes read before it.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  FileObject* f = IoTarget(file, read, overlapped);
  if (!f) return FALSE;
  char* p = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = ::read(f->fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (read) *read = done;
      return FailErrno();
    }
    if (n == 0) break;
    done += DWORD(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  FileObject* f = IoTarget(file, written, overlapped);
  if (!f) return FALSE;
  std::function<bool(DWORD)> hook;
  {
    std::lock_guard<std::mutex> lock(gConfigLock);
    // The hook is copied and called outside the lock, so it may itself call SetWriteFileHook or
    // map a path without deadlocking.
    hook = gWriteHook;
  }
  // A hook that returns false simulates a full disk: nothing is written and the count stays 0.
  if (hook && !hook(count)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  // After a failure part of the data may already be in the file, although the count remains at the
  // 0 set by IoTarget.
  if (!WriteAll(f->fd, static_cast<const char*>(buffer), count)) return FailErrno();
  if (written) *written = count;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  FileObject* f = AsFile(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part, the two halves form one signed 64-bit offset: high -1 and low -16 give -16,
  // while high 1 and low 0 give 4294967296. Without it, distance alone is sign-extended.
  int64_t offset = distanceHigh ? int64_t(uint64_t(uint32_t(*distanceHigh)) << 32 | uint32_t(distance)) : distance;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t pos = ::lseek(f->fd, off_t(offset), whence);
  if (pos < 0) {
    FailErrno();
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = LONG(uint64_t(pos) >> 32);
  // A valid position can have the same low 32 bits as INVALID_SET_FILE_POINTER. Clearing the last
  // error lets the caller tell the two apart.
  SetLastError(ERROR_SUCCESS);
  return DWORD(uint64_t(pos));
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  FileObject* f = AsFile(file);
  struct stat st;
  if (!f || ::fstat(f->fd, &st) != 0) {
    SetLastError(f ? ErrorFromErrno(errno) : ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  if (sizeHigh) *sizeHigh = DWORD(uint64_t(st.st_size) >> 32);
  // Cleared for the same reason as in SetFilePointer: a low half of 0xFFFFFFFF can belong to a
  // real size.
  SetLastError(ERROR_SUCCESS);
  return DWORD(uint64_t(st.st_size));
}

BOOL FlushFileBuffers(HANDLE file) {
  FileObject* f = AsFile(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return ::fsync(f->fd) == 0 ? TRUE : FailErrno();
}

BOOL DeleteFileA(LPCSTR name) {
  std::string path = lark_win32::MapPath(name);
  struct stat st;
  // lstat looks at the link itself, so a symbolic link to a directory is not refused here and
  // unlink removes just the link.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ::unlink(path.c_str()) == 0 ? TRUE : FailErrno();
}

// Copies into a temporary file beside the target and renames it into place once it is complete and
// synced. A failure during copying thus leaves an existing target untouched, and being in the same
// folder keeps the rename within one file system.
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
  std::string from = lark_win32::MapPath(existing);
  std::string to = lark_win32::MapPath(newName);
  if (failIfExists && Exists(to)) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailErrno();
  struct stat st;
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string tmp = to + ".XXXXXX";
  int out = ::mkstemp(tmp.data());
  if (out < 0) {
    ::close(in);
    return FailErrno();
  }
  // mkstemp creates the file with access for the owner only, so the source's permission bits are
  // applied.
  bool ok = ::fchmod(out, st.st_mode & 0777) == 0;
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = WriteAll(out, buf, size_t(n));
  }
  // errno is saved before the clean-up calls below can overwrite it.
  int err = errno;
  ok = ok && ::fsync(out) == 0;
  if (!ok) err = errno;
  ::close(in);
  // close runs even after an earlier failure, and its own failure also stops the rename.
  ok = (::close(out) == 0) && ok;
  if (ok && ::rename(tmp.c_str(), to.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    SetLastError(ErrorFromErrno(err ? err : EIO));
    return FALSE;
  }
  FsyncFolderOf(to);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  std::string from = lark_win32::MapPath(existing);
  std::string to = lark_win32::MapPath(newName);
  // rename replaces an existing target silently, so a call without the replace flag has to check
  // beforehand.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && Exists(to)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) return FailErrno();
  if (flags & MOVEFILE_WRITE_THROUGH) FsyncFolderOf(to);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string p = lark_win32::MapPath(path);
  return ::chdir(p.c_str()) == 0 ? TRUE : FailErrno();
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::vector<char> cwd(4096);
  while (!::getcwd(cwd.data(), cwd.size())) {
    // ERANGE means the path did not fit, so the buffer doubles and the call is repeated.
    if (errno != ERANGE) {
      FailErrno();
      return 0;
    }
    cwd.resize(cwd.size() * 2);
  }
  DWORD len = DWORD(std::strlen(cwd.data()));
  // A short or null buffer yields the required size including the terminator, and success yields
  // the length without it. A 10-character path needs size 11: size 10 returns 11 and writes
  // nothing, size 11 returns 10.
  if (!buffer || size < len + 1) return len + 1;
  std::memcpy(buffer, cwd.data(), len + 1);
  return len;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  std::string full = lark_win32::MapPath(pattern);
  size_t slash = full.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
  std::string pat = slash == std::string::npos ? full : full.substr(slash + 1);
  // "*.*" stands for every name, including those without a dot such as "README", which WildMatch
  // would reject.
  bool all = pat == "*" || pat == "*.*";
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto* find = new FindObject;
  while (dirent* e = ::readdir(d)) {
    if (!all && !WildMatch(pat.c_str(), e->d_name)) continue;
    WIN32_FIND_DATAA fd{};
    struct stat st;
    // Flag 0 follows symbolic links, so a link is listed with its target's type and size. If that
    // fails, as for a dangling link, the entry appears as a normal file of size 0.
    if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) {
      fd.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
      if (!S_ISDIR(st.st_mode)) {
        fd.nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
        fd.nFileSizeLow = DWORD(uint64_t(st.st_size));
      }
    } else {
      fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    // Longer names are cut. The zeroed structure supplies the terminator that strncpy omits in
    // that case.
    std::strncpy(fd.cFileName, e->d_name, MAX_PATH - 1);
    find->entries.push_back(fd);
  }
  ::closedir(d);
  if (find->entries.empty()) {
    delete find;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // readdir has no defined order, so sorting by byte value makes listings repeatable.
  std::sort(find->entries.begin(), find->entries.end(),
            [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) { return std::strcmp(a.cFileName, b.cFileName) < 0; });
  *data = find->entries[0];
  // Entry 0 has just been handed out. The caller owns the handle and must release it with
  // FindClose.
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return static_cast<Win32Object*>(find);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  FindObject* f = AsFind(find);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // At the end next stays put, so further calls report the same error until the handle is closed.
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = f->entries[f->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  FindObject* f = AsFind(find);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete f;
  return TRUE;
}
