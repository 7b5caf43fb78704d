// What the Windows halves of the platform layer share: the system's errors, handles.

#include "Win.h"

namespace plataforma {

bool Alca::Fecha() noexcept {
  if (!Valida()) return true;
  return CloseHandle(reinterpret_cast<HANDLE>(Solta())) != FALSE;
}

namespace win {

Erro ErroDoSistema(DWORD codigo) {
  wchar_t* texto = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::u16string descricao = n > 0 ? U(std::wstring_view(texto, n)) : std::u16string();
  if (texto != nullptr) LocalFree(texto);
  while (!descricao.empty() &&
         (descricao.back() == u'\r' || descricao.back() == u'\n' || descricao.back() == u' ')) {
    descricao.pop_back();
  }
  if (descricao.empty()) descricao = u"Windows error " + U(std::to_wstring(codigo));
  return Erro{descricao, static_cast<std::int64_t>(codigo)};
}

}  // namespace win
}  // namespace plataforma
