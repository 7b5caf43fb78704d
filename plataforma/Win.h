#pragma once

// What the Windows files of the platform layer share among themselves.

#include <windows.h>

#include <string>
#include <string_view>

#include "Resultado.h"

namespace plataforma::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring W(std::u16string_view texto) { return {texto.begin(), texto.end()}; }
inline std::u16string U(std::wstring_view texto) { return {texto.begin(), texto.end()}; }

// The system's description of the error `codigo`, with the number itself.
Erro ErroDoSistema(DWORD codigo);
inline Erro UltimoErro() { return ErroDoSistema(GetLastError()); }

}  // namespace plataforma::win
