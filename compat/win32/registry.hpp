// Registry stand-in: Windows-shaped Reg* calls over a small text file.
//
// The file is $XDG_CONFIG_HOME/larkfell/registry.ini (~/.config/larkfell/registry.ini) unless the environment
// variable LARK_REGISTRY or lark_win32::SetRegistryFile names another. It holds one section per key and one line
// per value, and may be edited by hand:
//
//   [HKEY_LOCAL_MACHINE\Software\Larkfell]
//   pfad=sz:/home/me/larkfell
//   Count=dword:0000002a
//   Blob=hex(3):01,02,ff
//
// In names and texts "\\", "\n", "\r" and (in names) "\=" are escaped with a backslash. Key paths and value
// names compare case-insensitively, as in Windows. Every change rewrites the file atomically (temporary file,
// then rename), so a failed write keeps the previous file; lines it cannot parse are kept as they are.
// Each call reads the file afresh, so changes by another process are seen at once.
#pragma once

#include <string>

#include "compat/win32/files.hpp"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(uintptr_t(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(uintptr_t(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(uintptr_t(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(uintptr_t(0x80000003u)))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// All calls return ERROR_SUCCESS or an ERROR_ code (kernel.hpp).
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens the key, creating it (and its parents) when missing; *disposition tells which happened.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// Reads a value. With data null only *type and *size are filled; a buffer smaller than the value gives
// ERROR_MORE_DATA with the needed size in *size. REG_SZ values come with their terminator.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, BYTE* data, LPDWORD size);
// Writes a value (the key must be open with KEY_SET_VALUE). A REG_SZ value ends at its first zero byte.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, LPCSTR name);
// Deletes a key that has no subkeys.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
LONG RegCloseKey(HKEY key);

namespace lark_win32 {

// Points the registry at another file (tests, portable set-ups); an empty path restores the default.
void SetRegistryFile(const std::string& path);
// The file the registry calls use now.
std::string RegistryFile();

}  // namespace lark_win32
