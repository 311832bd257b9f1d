// Kernel objects behind a HANDLE. Every stand-in that hands out HANDLEs (threads, events, files) derives its
// objects from larkKernelObject, so that CloseHandle and WaitForSingleObject work on all of them.
#pragma once

#include "compat/win32/types.hpp"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(intptr_t(-1)))

struct larkKernelObject {
  virtual ~larkKernelObject() = default;
  // Waits until the object is signalled or the time-out passes; WAIT_FAILED for objects that cannot be waited on.
  virtual DWORD Wait(DWORD milliseconds);
};

inline HANDLE larkToHandle(larkKernelObject* object) { return object; }
inline larkKernelObject* larkFromHandle(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE ? static_cast<larkKernelObject*>(handle) : nullptr;
}

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
