// Kernel handles and the thread's last-error value, shared by every compat/win32 stand-in.
//
// Every HANDLE a stand-in hands out points to an object derived from Win32Object; CloseHandle destroys it, so
// files, threads and events are all closed by the one call. Stand-ins report failures the Windows way: they
// return FALSE / INVALID_HANDLE_VALUE and set the thread's last error to one of the ERROR_ codes below.
#pragma once

#include "compat/win32/types.hpp"

// Base of every object behind a HANDLE.
struct Win32Object {
  virtual ~Win32Object() = default;
};

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(intptr_t(-1)))

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;

// Destroys the object behind a handle; FALSE (ERROR_INVALID_HANDLE) for null or INVALID_HANDLE_VALUE.
BOOL CloseHandle(HANDLE handle);

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD error);
