#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "Sistema.h"

bool EmWindows() { return true; }

bool EmWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::optional<std::vector<std::u16string>> ArgumentosDoWindows(std::u16string_view linha) {
  const std::wstring texto(linha.begin(), linha.end());
  int n = 0;
  wchar_t** lista = CommandLineToArgvW(texto.c_str(), &n);
  if (lista == nullptr) return std::nullopt;
  std::vector<std::u16string> argumentos;
  for (int i = 0; i < n; ++i) {
    const std::wstring_view a(lista[i]);
    argumentos.emplace_back(a.begin(), a.end());
  }
  LocalFree(lista);
  return argumentos;
}

std::optional<unsigned> UsuarioComum() { return std::nullopt; }

void EntregaAoUsuario(const std::filesystem::path& /*caminho*/) {}

namespace {

std::string Ambiente(const char* nome) {
  const char* valor = std::getenv(nome);
  return valor != nullptr ? valor : "";
}

}  // namespace

std::string MaquinaDoSistema() { return Ambiente("COMPUTERNAME"); }

std::string UsuarioDoSistema() { return Ambiente("USERNAME"); }

std::shared_ptr<void> SeguraTravaDoLog(const std::filesystem::path& log) {
  const HANDLE arquivo = CreateFileW(log.c_str(), FILE_APPEND_DATA | GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (arquivo == INVALID_HANDLE_VALUE) return nullptr;
  // The byte the program locks, far past any log's end.
  OVERLAPPED onde{};
  onde.OffsetHigh = 0x7FFFFFFF;
  if (!LockFileEx(arquivo, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &onde)) {
    CloseHandle(arquivo);
    return nullptr;
  }
  struct Segura {
    explicit Segura(HANDLE a) : alca(a) {}
    Segura(const Segura&) = delete;
    Segura& operator=(const Segura&) = delete;
    ~Segura() { CloseHandle(alca); }
    HANDLE alca;
  };
  return std::make_shared<Segura>(arquivo);
}
