// The profile file on Windows: the system's own private-profile calls.

#include <windows.h>

#include "plataforma/Perfil.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;

// Converts the caller's UTF-16 text for the system and back; a failed read yields the default,
// while a failed write returns an error.
std::u16string LePerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                        std::u16string_view chave, std::u16string_view padrao) {
  std::wstring buffer(kTamanhoBufferPerfil, L'\0');
  const DWORD n =
      GetPrivateProfileStringW(W(secao).c_str(), W(chave).c_str(), W(padrao).c_str(), buffer.data(),
                               static_cast<DWORD>(buffer.size()), arquivo.c_str());
  // `n` excludes the terminating null, so a longer value arrives cut to 2047 characters.
  buffer.resize(n);
  return U(buffer);
}

Resultado<void> GravaPerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                            std::u16string_view chave, std::u16string_view valor) {
  // `c_str()` is never null, so an empty `valor` stores an empty value; a null pointer would
  // delete the key.
  if (!WritePrivateProfileStringW(W(secao).c_str(), W(chave).c_str(), W(valor).c_str(),
                                  arquivo.c_str())) {
    return UltimoErro();
  }
  return {};
}

}  // namespace plataforma
