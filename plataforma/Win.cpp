// What the Windows halves of the platform layer share: the system's errors, handles.

#include "plataforma/Win.h"

// After windows.h, which it needs.
#include <sddl.h>

#include <vector>

namespace plataforma {

bool Alca::Fecha() noexcept {
  // An empty Alca counts as closed; false is left for a CloseHandle that failed.
  if (!Valida()) return true;
  return CloseHandle(reinterpret_cast<HANDLE>(Solta())) != FALSE;
}

namespace win {

Erro ErroDoSistema(DWORD codigo) {
  wchar_t* texto = nullptr;
  // With ALLOCATE_BUFFER the call takes the address of the pointer, hence the cast, and the text
  // it allocates must go back through LocalFree.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::u16string descricao = n > 0 ? U(std::wstring_view(texto, n)) : std::u16string();
  if (texto != nullptr) LocalFree(texto);
  // System messages usually end in a line break: "Access is denied.\r\n" loses its last two
  // characters here.
  while (!descricao.empty() &&
         (descricao.back() == u'\r' || descricao.back() == u'\n' || descricao.back() == u' ')) {
    descricao.pop_back();
  }
  if (descricao.empty()) descricao = u"Windows error " + U(std::to_wstring(codigo));
  return Erro{descricao, static_cast<std::int64_t>(codigo)};
}

SoODono::SoODono() {
  HANDLE ficha = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &ficha)) return;
  DWORD n = 0;
  // The first call only asks for the size: the SID that TOKEN_USER points to lies in the same
  // buffer, after the structure, so sizeof(TOKEN_USER) would be too small.
  GetTokenInformation(ficha, TokenUser, nullptr, 0, &n);
  std::vector<unsigned char> dados(n);
  wchar_t* sid = nullptr;
  if (n > 0 && GetTokenInformation(ficha, TokenUser, dados.data(), n, &n) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid, &sid)) {
    // P keeps out entries inherited from the directory; the single entry allows (A) full file
    // access (FA) to this SID.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descritor_,
                                                         nullptr);
  }
  CloseHandle(ficha);
}

SoODono::~SoODono() {
  if (descritor_ != nullptr) LocalFree(descritor_);
}

SECURITY_ATTRIBUTES* SoODono::Atributos() {
  if (descritor_ == nullptr) return nullptr;
  // The result points into this object, which must outlive the call it is passed to. FALSE keeps
  // child processes from inheriting the handle.
  atributos_ = {sizeof atributos_, descritor_, FALSE};
  return &atributos_;
}

}  // namespace win
}  // namespace plataforma
