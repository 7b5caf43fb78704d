#pragma once

// System functions the window needs only now and then (the folder chooser, a command line with
// arguments), found when first called: a start that never needs them does not pay for loading
// their DLLs, which are among the heaviest a program can import.

#include <windows.h>

// The function `nome` of the system DLL `dll` (taken from the system directory only, never from
// beside the program), or null when it is not to be had.
template <class Funcao>
Funcao FuncaoDoSistema(const wchar_t* dll, const char* nome) {
  HMODULE modulo = GetModuleHandleW(dll);
  if (modulo == nullptr) modulo = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (modulo == nullptr) return nullptr;
  return reinterpret_cast<Funcao>(reinterpret_cast<void*>(GetProcAddress(modulo, nome)));
}
