// Windows-shaped file calls over POSIX: open/read/write/seek, delete, copy, move, current folder and folder
// search, with the 8-bit (A) forms the base library uses.
//
// Path mapping (lark_win32::MapPath), applied to every name these calls take:
// - "\" becomes "/".
// - A drive path "X:\rest" maps to the folder configured for drive X (lark_win32::SetDriveFolder, or the
//   environment variable LARK_DRIVE_X, X in upper case); without one, to "$XDG_DATA_HOME/larkfell/drive_x"
//   ("~/.local/share/larkfell/drive_x"), except that "X:\temp\..." goes to the system's temporary folder
//   ($TMPDIR, else /tmp).
// - When the name does not exist as written, each folder level is looked up case-insensitively ("a"-"z"
//   fold), the way the game's Windows file names expect; a missing last part is kept as written, so new
//   files are created under the name the caller gave.
//
// Sharing modes are accepted and not enforced. Overlapped I/O is not supported (the pointer must be null).
#pragma once

#include <functional>
#include <string>

#include "compat/win32/kernel.hpp"

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
using LPDWORD = DWORD*;
using PLONG = LONG*;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

constexpr int MAX_PATH = 260;

// What a folder search reports per entry (the fields the game reads).
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// Reads up to count bytes; TRUE with *read < count at the end of the file.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// Moves the file pointer; returns its new low 32 bits (high bits through *distanceHigh when given), or
// INVALID_SET_FILE_POINTER with the last error set.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Makes written data durable (fsync).
BOOL FlushFileBuffers(HANDLE file);

BOOL DeleteFileA(LPCSTR name);
// Copies a file. The new file is written beside the destination and renamed over it, so a failed copy leaves
// an existing destination as it was.
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists);
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);

BOOL SetCurrentDirectoryA(LPCSTR path);
// Copies the current folder (POSIX form) with its terminator; returns its length without the terminator, or
// the size needed with the terminator when the buffer is too small, or 0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// Folder search: "folder/pattern" with "*" and "?" matched case-insensitively ("*.*" matches every name).
// Entries come in byte order of their names, "." and ".." included. Close with FindClose.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

namespace lark_win32 {

// The POSIX path for a Windows-style name (see the top of this file).
std::string MapPath(const char* name);

// Sets the folder that drive letter X: maps to; an empty folder restores the default.
void SetDriveFolder(char drive, const std::string& folder);

// Test hook: called before every WriteFile with the byte count; returning false makes that write fail with
// ERROR_DISK_FULL. An empty function removes the hook.
void SetWriteFileHook(std::function<bool(DWORD count)> hook);

}  // namespace lark_win32
