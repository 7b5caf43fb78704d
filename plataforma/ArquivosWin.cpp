// Files on Windows: the small files the program keeps beside the one it updates (its log, its
// record of a run in progress, its lock), and what it asks of a file's state.

#include <windows.h>

#include <string>
#include <vector>

#include "Plataforma.h"
#include "Win.h"

namespace plataforma {

using namespace win;

namespace {

// Closes a handle when it goes.
class Alca {
 public:
  explicit Alca(HANDLE alca) : alca_(alca) {}
  Alca(const Alca&) = delete;
  Alca& operator=(const Alca&) = delete;
  ~Alca() {
    if (Valida()) CloseHandle(alca_);
  }
  bool Valida() const { return alca_ != INVALID_HANDLE_VALUE && alca_ != nullptr; }
  HANDLE get() const { return alca_; }

 private:
  HANDLE alca_;
};

// Between 1601-01-01 and 1970-01-01, in the 100-ns units of a FILETIME.
constexpr std::int64_t kEpocaUnix = 116444736000000000;

}  // namespace

Resultado<void> SubstituiArquivo(const std::filesystem::path& origem,
                                 const std::filesystem::path& destino) {
  if (!MoveFileExW(origem.c_str(), destino.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return UltimoErro();
  }
  return {};
}

Resultado<void> AcrescentaAoArquivo(const std::filesystem::path& caminho, std::string_view bytes) {
  // With append access only, every write lands whole at the end of the file, whoever else writes.
  const Alca arquivo(CreateFileW(caminho.c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo.Valida()) return UltimoErro();
  DWORD escritos = 0;
  if (!WriteFile(arquivo.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &escritos,
                 nullptr)) {
    return UltimoErro();
  }
  if (escritos != bytes.size()) return ErroDoSistema(ERROR_DISK_FULL);
  return {};
}

Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, std::string_view bytes) {
  Erro erro;
  {
    const Alca arquivo(CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo.Valida()) return UltimoErro();
    DWORD escritos = 0;
    if (WriteFile(arquivo.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &escritos,
                  nullptr) &&
        escritos == bytes.size() && FlushFileBuffers(arquivo.get())) {
      return {};
    }
    erro = UltimoErro();
  }
  DeleteFileW(caminho.c_str());
  return erro;
}

Resultado<std::vector<std::u16string>> ListaDiretorio(const std::filesystem::path& diretorio) {
  WIN32_FIND_DATAW dados{};
  const HANDLE busca = FindFirstFileExW((diretorio / L"*").c_str(), FindExInfoBasic, &dados,
                                        FindExSearchNameMatch, nullptr, 0);
  if (busca == INVALID_HANDLE_VALUE) return UltimoErro();
  std::vector<std::u16string> nomes;
  do {
    const std::wstring_view nome(dados.cFileName);
    if (nome != L"." && nome != L"..") nomes.push_back(U(nome));
  } while (FindNextFileW(busca, &dados));
  const DWORD codigo = GetLastError();
  FindClose(busca);
  if (codigo != ERROR_NO_MORE_FILES) return ErroDoSistema(codigo);
  return nomes;
}

std::filesystem::path CaminhoCompleto(const std::filesystem::path& caminho) {
  const DWORD n = GetFullPathNameW(caminho.c_str(), 0, nullptr, nullptr);
  if (n == 0) return caminho;
  std::wstring completo(n, L'\0');
  const DWORD escritos = GetFullPathNameW(caminho.c_str(), n, completo.data(), nullptr);
  if (escritos == 0 || escritos >= n) return caminho;
  completo.resize(escritos);
  return completo;
}

Resultado<std::string> LeArquivo(const std::filesystem::path& caminho) {
  const Alca arquivo(CreateFileW(caminho.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo.Valida()) return UltimoErro();
  std::string dados;
  char bloco[4096];
  for (;;) {
    DWORD lidos = 0;
    if (!ReadFile(arquivo.get(), bloco, sizeof bloco, &lidos, nullptr)) return UltimoErro();
    if (lidos == 0) return dados;
    dados.append(bloco, lidos);
  }
}

Resultado<EstadoArquivo> EstadoDoArquivo(const std::filesystem::path& caminho) {
  WIN32_FILE_ATTRIBUTE_DATA dados{};
  if (!GetFileAttributesExW(caminho.c_str(), GetFileExInfoStandard, &dados)) return UltimoErro();
  if ((dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ErroDoSistema(ERROR_ACCESS_DENIED);
  }
  const auto tamanho = (static_cast<std::uint64_t>(dados.nFileSizeHigh) << 32) | dados.nFileSizeLow;
  const auto unidades = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(dados.ftLastWriteTime.dwHighDateTime) << 32) |
      dados.ftLastWriteTime.dwLowDateTime);
  return EstadoArquivo{tamanho, (unidades - kEpocaUnix) * 100};
}

// ---- The lock -----------------------------------------------------------------------------------

Resultado<std::optional<Trava>> Trava::Tenta(const std::filesystem::path& arquivo) {
  // Opened without sharing, the file is the lock; the system deletes it when the handle closes,
  // however the process ends.
  const HANDLE alca =
      CreateFileW(arquivo.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (alca == INVALID_HANDLE_VALUE) {
    const DWORD codigo = GetLastError();
    // Held by someone else, or being deleted as its holder lets go.
    if (codigo == ERROR_SHARING_VIOLATION || codigo == ERROR_ACCESS_DENIED) {
      return std::optional<Trava>();
    }
    return ErroDoSistema(codigo);
  }
  return std::optional<Trava>(Trava(reinterpret_cast<std::intptr_t>(alca), arquivo));
}

Trava::~Trava() {
  if (alca_ != -1) CloseHandle(reinterpret_cast<HANDLE>(alca_));
}

}  // namespace plataforma
