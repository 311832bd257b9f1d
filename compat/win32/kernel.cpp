// Kernel handles and the last-error value.
#include "compat/win32/kernel.hpp"

namespace {
thread_local DWORD gLastError = ERROR_SUCCESS;
}

BOOL CloseHandle(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The virtual destructor lets the derived object release what it owns; the handle value dangles
  // afterwards and must not be used again.
  delete static_cast<Win32Object*>(handle);
  return TRUE;
}

DWORD GetLastError() { return gLastError; }
void SetLastError(DWORD error) { gLastError = error; }
