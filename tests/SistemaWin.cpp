#include <windows.h>

#include "Sistema.h"

bool EmWindows() { return true; }

bool EmWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
