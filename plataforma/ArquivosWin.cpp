// Files on Windows: the small files the program keeps beside the one it updates (its log, its
// record of a run in progress, its lock), and what it asks of a file's state.

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Interno.h"
#include "plataforma/Programa.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;

namespace {

// How long a file that is still held is tried again, in milliseconds.
constexpr ULONGLONG kPacienciaEmUso = 5000;

// Handles outlive their process for a moment, and scanners hold new files: access denied, sharing
// violation, lock violation. Trying again in a moment may succeed.
bool EmUso(DWORD codigo) {
  return codigo == ERROR_ACCESS_DENIED || codigo == ERROR_SHARING_VIOLATION ||
         codigo == ERROR_LOCK_VIOLATION;
}

}  // namespace

bool ArquivoExiste(const std::filesystem::path& caminho) {
  const DWORD atributos = GetFileAttributesW(caminho.c_str());
  return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DiretorioExiste(const std::filesystem::path& caminho) {
  const DWORD atributos = GetFileAttributesW(caminho.c_str());
  return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MesmoLugar(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto identidade =
      [](const std::filesystem::path& caminho) -> std::optional<std::pair<DWORD, std::uint64_t>> {
    // Directories open only with backup semantics; nothing is read or written.
    const Alca alca = AlcaDe(
        CreateFileW(caminho.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!alca.Valida() || !GetFileInformationByHandle(H(alca), &info)) return std::nullopt;
    return std::pair(info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  };
  const auto x = identidade(a);
  return x && x == identidade(b);
}

Resultado<void> RenomeiaArquivo(const std::filesystem::path& origem,
                                const std::filesystem::path& destino) {
  const ULONGLONG prazo = GetTickCount64() + kPacienciaEmUso;
  DWORD pausa = 50;
  for (;;) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing destination.
    if (MoveFileExW(origem.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD codigo = GetLastError();
    if (!EmUso(codigo) || GetTickCount64() + pausa > prazo) return ErroDoSistema(codigo);
    Sleep(pausa);
    pausa = std::min<DWORD>(pausa * 2, 1000);
  }
}

Resultado<std::uint64_t> TamanhoArquivo(const std::filesystem::path& caminho) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open: the error says so.
  const Alca arquivo =
      AlcaDe(CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo.Valida()) return UltimoErro();
  LARGE_INTEGER tamanho{};
  if (!GetFileSizeEx(H(arquivo), &tamanho)) return UltimoErro();
  return static_cast<std::uint64_t>(tamanho.QuadPart);
}

Resultado<void> DescarregaArquivo(const std::filesystem::path& caminho) {
  const Alca arquivo =
      AlcaDe(CreateFileW(caminho.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo.Valida()) return UltimoErro();
  if (!FlushFileBuffers(H(arquivo))) return UltimoErro();
  return {};
}

Resultado<void> CriaDiretorio(const std::filesystem::path& caminho) {
  if (CreateDirectoryW(caminho.c_str(), nullptr)) return {};
  const Erro erro = UltimoErro();
  if (erro.codigo == ERROR_ALREADY_EXISTS && DiretorioExiste(caminho)) return {};
  return erro;
}

Resultado<void> ApagaArquivo(const std::filesystem::path& caminho) {
  if (DeleteFileW(caminho.c_str())) return {};
  const DWORD codigo = GetLastError();
  // The read-only attribute stops a delete, administrators' too: a file the run wants gone goes
  // all the same (a copy of a read-only publication, a backup of one).
  const DWORD atributos = GetFileAttributesW(caminho.c_str());
  if (codigo == ERROR_ACCESS_DENIED && atributos != INVALID_FILE_ATTRIBUTES &&
      (atributos & FILE_ATTRIBUTE_READONLY) != 0 &&
      SetFileAttributesW(caminho.c_str(), atributos & ~FILE_ATTRIBUTE_READONLY)) {
    if (DeleteFileW(caminho.c_str())) return {};
    const Erro erro = UltimoErro();
    SetFileAttributesW(caminho.c_str(), atributos);
    return erro;
  }
  return ErroDoSistema(codigo);
}

namespace {

Resultado<void> CriaDuravel(const std::filesystem::path& caminho, const Escritor& escritor,
                            bool privado = false, bool duravel = true) {
  Erro erro;
  {
    SoODono dono;
    SECURITY_ATTRIBUTES* atributos = nullptr;
    if (privado) {
      atributos = dono.Atributos();
      // Never a secret readable by others: without the descriptor, no file.
      if (atributos == nullptr) return UltimoErro();
    }
    // Deleting it is shared: a file whose writer was given up (a download still waiting on the
    // network) can be deleted by the run that gave it up, and goes when that writer lets go.
    const Alca arquivo = AlcaDe(CreateFileW(caminho.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                            atributos, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo.Valida()) return UltimoErro();
    const auto escreve = [&](std::string_view bytes) {
      DWORD escritos = 0;
      return WriteFile(H(arquivo), bytes.data(), static_cast<DWORD>(bytes.size()), &escritos,
                       nullptr) &&
             escritos == bytes.size();
    };
    if (escritor(escreve) && (!duravel || FlushFileBuffers(H(arquivo)))) return {};
    erro = UltimoErro();
  }
  DeleteFileW(caminho.c_str());
  return erro;
}

}  // namespace

Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, std::string_view bytes) {
  return CriaDuravel(caminho, [&](const auto& escreve) { return escreve(bytes); });
}

Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, const Escritor& escritor) {
  return CriaDuravel(caminho, escritor);
}

Resultado<void> CriaArquivoPrivado(const std::filesystem::path& caminho, std::string_view bytes) {
  return CriaDuravel(
      caminho, [&](const auto& escreve) { return escreve(bytes); }, true);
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

Resultado<void> SubstituiGuardando(const std::filesystem::path& novo,
                                   const std::filesystem::path& atual,
                                   const std::filesystem::path& anterior,
                                   const std::function<bool()>& vivo) {
  // ReplaceFileW moves the previous file away before the new one takes its name: a reader could
  // find the name missing in between (Wine shows it). A link, or a copy, keeps the previous
  // version, and a rename over the name then puts the new one there in one step.
  if (!ArquivoExiste(atual)) {
    if (MoveFileExW(novo.c_str(), atual.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    return UltimoErro();
  }
  // Readers that hold the file against its replacement hold a link to it against its removal too:
  // while they do, nothing is made, or the previous version's link would be left behind.
  {
    const Alca sonda = AlcaDe(CreateFileW(atual.c_str(), DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!sonda.Valida() && GetLastError() == ERROR_SHARING_VIOLATION) {
      return ErroDoSistema(ERROR_SHARING_VIOLATION);
    }
  }
  // A try that readers held back kept the previous file's copy for this one.
  if (!ArquivoExiste(anterior) && !CreateHardLinkW(anterior.c_str(), atual.c_str(), nullptr)) {
    const ProgressoCopia progresso = [&](std::uint64_t, std::uint64_t) { return !vivo || vivo(); };
    if (auto copiou = CopiaArquivo(atual, anterior, progresso); !copiou) return copiou;
  }
  if (MoveFileExW(novo.c_str(), atual.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  const DWORD codigo = GetLastError();
  if (!EmUso(codigo)) DeleteFileW(anterior.c_str());
  return ErroDoSistema(codigo);
}

bool EmUsoPorOutros(const Erro& erro) { return EmUso(static_cast<DWORD>(erro.codigo)); }

Resultado<void> SubstituiArquivo(const std::filesystem::path& caminho, std::string_view bytes) {
  return SubstituiArquivo(caminho, [&](const auto& escreve) { return escreve(bytes); });
}

Resultado<void> SubstituiArquivo(const std::filesystem::path& caminho, const Escritor& escritor,
                                 bool duravel) {
  std::filesystem::path novo = caminho;
  novo += L".novo";
  [[maybe_unused]] const auto sobra = ApagaArquivo(novo);
  if (auto criou = CriaDuravel(novo, escritor, false, duravel); !criou) return criou;
  const ULONGLONG prazo = GetTickCount64() + kPacienciaEmUso;
  DWORD modo = MOVEFILE_REPLACE_EXISTING;
  if (duravel) modo |= MOVEFILE_WRITE_THROUGH;
  DWORD pausa = 50;
  for (;;) {
    if (MoveFileExW(novo.c_str(), caminho.c_str(), modo)) {
      return {};
    }
    const DWORD codigo = GetLastError();
    if (!EmUso(codigo) || GetTickCount64() + pausa > prazo) {
      [[maybe_unused]] const auto apagou = ApagaArquivo(novo);
      return ErroDoSistema(codigo);
    }
    Sleep(pausa);
    pausa = std::min<DWORD>(pausa * 2, 1000);
  }
}

namespace interno {

Alca AbreParaLer(const std::filesystem::path& caminho) {
  return AlcaDe(CreateFileW(caminho.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

Resultado<void> PoeEm(const Alca& arquivo, std::uint64_t posicao) {
  LARGE_INTEGER onde{};
  onde.QuadPart = static_cast<LONGLONG>(posicao);
  if (!SetFilePointerEx(H(arquivo), onde, nullptr, FILE_BEGIN)) return UltimoErro();
  return {};
}

Resultado<std::size_t> LeAte(const Alca& arquivo, char* destino, std::size_t n) {
  DWORD lidos = 0;
  if (!ReadFile(H(arquivo), destino, static_cast<DWORD>(n), &lidos, nullptr)) return UltimoErro();
  return static_cast<std::size_t>(lidos);
}

Resultado<std::size_t> LeEm(const Alca& arquivo, std::uint64_t posicao, char* destino,
                            std::size_t n) {
  // A synchronous handle reads at the offset given, whatever its own position.
  OVERLAPPED onde{};
  onde.Offset = static_cast<DWORD>(posicao);
  onde.OffsetHigh = static_cast<DWORD>(posicao >> 32);
  DWORD lidos = 0;
  if (!ReadFile(H(arquivo), destino, static_cast<DWORD>(n), &lidos, &onde)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return UltimoErro();
  }
  return static_cast<std::size_t>(lidos);
}

}  // namespace interno

Resultado<std::optional<std::string>> LeInicioSeExiste(const std::filesystem::path& caminho,
                                                       std::size_t limite) {
  const Alca arquivo = AlcaDe(CreateFileW(caminho.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo.Valida()) {
    const DWORD codigo = GetLastError();
    if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>();
    }
    return ErroDoSistema(codigo);
  }
  std::string dados(limite, '\0');
  std::size_t total = 0;
  while (total < limite) {
    DWORD lidos = 0;
    if (!ReadFile(H(arquivo), dados.data() + total,
                  static_cast<DWORD>(std::min<std::size_t>(limite - total, 1 << 16)), &lidos,
                  nullptr)) {
      return UltimoErro();
    }
    if (lidos == 0) break;
    total += lidos;
  }
  dados.resize(total);
  return std::optional<std::string>(std::move(dados));
}

Resultado<std::string> LeArquivo(const std::filesystem::path& caminho) {
  const Alca arquivo = AlcaDe(CreateFileW(caminho.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo.Valida()) return UltimoErro();
  std::string dados;
  char bloco[4096];
  for (;;) {
    DWORD lidos = 0;
    if (!ReadFile(H(arquivo), bloco, sizeof bloco, &lidos, nullptr)) return UltimoErro();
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

Resultado<void> PoeModificacao(const std::filesystem::path& caminho, std::int64_t modificado) {
  const Alca arquivo = AlcaDe(CreateFileW(caminho.c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo.Valida()) return UltimoErro();
  const auto unidades = static_cast<std::uint64_t>(modificado / 100 + kEpocaUnix);
  FILETIME quando{static_cast<DWORD>(unidades & 0xFFFFFFFF), static_cast<DWORD>(unidades >> 32)};
  if (!SetFileTime(H(arquivo), nullptr, nullptr, &quando)) return UltimoErro();
  return {};
}

}  // namespace plataforma
