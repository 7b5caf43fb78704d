#pragma once

// What the Windows halves of the platform layer share among themselves, and the window with them:
// wide text, the system's errors, handles.

#include <windows.h>

#include <string>
#include <string_view>

#include "plataforma/Alca.h"
#include "plataforma/Resultado.h"

namespace plataforma::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring W(std::u16string_view texto) { return {texto.begin(), texto.end()}; }
inline std::u16string U(std::wstring_view texto) { return {texto.begin(), texto.end()}; }

// The system's description of the error `codigo`, with the number itself.
Erro ErroDoSistema(DWORD codigo);
inline Erro UltimoErro() { return ErroDoSistema(GetLastError()); }

// Between 1601-01-01 and 1970-01-01, in the 100-ns units of a FILETIME.
inline constexpr std::int64_t kEpocaUnix = 116444736000000000;

// A handle as the calls take it, and a handle from what a call returned (NULL or
// INVALID_HANDLE_VALUE for none, whichever the call uses).
inline HANDLE H(const Alca& alca) { return reinterpret_cast<HANDLE>(alca.get()); }
inline Alca AlcaDe(HANDLE alca) {
  return alca == nullptr ? Alca() : Alca(reinterpret_cast<Alca::Valor>(alca));
}

// A security descriptor whose protected DACL grants the current user alone full access, for a
// file only its owner may read; nothing in Atributos() when it cannot be made.
class SoODono {
 public:
  SoODono();
  ~SoODono();
  SoODono(const SoODono&) = delete;
  SoODono& operator=(const SoODono&) = delete;
  SECURITY_ATTRIBUTES* Atributos();

 private:
  PSECURITY_DESCRIPTOR descritor_ = nullptr;
  SECURITY_ATTRIBUTES atributos_{};
};

}  // namespace plataforma::win
