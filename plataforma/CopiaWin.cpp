// The copy on Windows: the system's CopyFileExW, with a watch beside it where its progress routine
// is never called.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "plataforma/Copia.h"
#include "plataforma/Programa.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;

namespace {

// How often the watch on a copy looks at what has reached the destination.
constexpr DWORD kVoltaVigia = 100;

// What a copy's progress routine and its watch share. CopyFileExW calls its routine once as it
// begins (a new stream) and after every piece, but some implementations (Wine's) never call it:
// until the routine has spoken, the watch tells the progress by the destination's growing size.
struct Vigia {
  const ProgressoCopia& progresso;
  const std::filesystem::path& destino;
  // A file that grows during the copy is read no further than this.
  std::uint64_t maximo = UINT64_MAX;
  std::uint64_t total = 0;
  // CopyFileExW looks at this between pieces and stops when it turns TRUE.
  BOOL cancelar = FALSE;
  std::atomic<bool> passou{false};
  std::atomic<bool> rotinaFalou{false};
  std::atomic<bool> terminou{false};

  void Conta(std::uint64_t copiados, std::uint64_t de) {
    if (copiados > maximo) passou = true;
    if (passou || (progresso && !progresso(copiados, de))) {
      InterlockedExchange(reinterpret_cast<LONG*>(&cancelar), TRUE);
    }
  }
  void Vigiar() {
    std::uint64_t visto = 0;
    while (!terminou && !rotinaFalou) {
      Sleep(kVoltaVigia);
      const auto estado = EstadoDoArquivo(destino);
      if (rotinaFalou || !estado || estado.valor().tamanho == visto) continue;
      visto = estado.valor().tamanho;
      if (visto > maximo) passou = true;
      Conta(std::min(visto, total), total);
    }
  }
};

DWORD CALLBACK AvisaProgresso(LARGE_INTEGER total, LARGE_INTEGER copiados, LARGE_INTEGER,
                              LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID dados) {
  auto& vigia = *static_cast<Vigia*>(dados);
  vigia.rotinaFalou = true;
  vigia.Conta(static_cast<std::uint64_t>(copiados.QuadPart),
              static_cast<std::uint64_t>(total.QuadPart));
  return vigia.cancelar ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

// The size and time of an open file.
Resultado<EstadoArquivo> EstadoPelaAlca(HANDLE alca) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(alca, &info)) return UltimoErro();
  const ULARGE_INTEGER tempo{
      {info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime}};
  return EstadoArquivo{(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                       (static_cast<std::int64_t>(tempo.QuadPart) - kEpocaUnix) * 100};
}

}  // namespace

Resultado<void> CopiaArquivo(const std::filesystem::path& origem,
                             const std::filesystem::path& destino, const ProgressoCopia& progresso,
                             OrigemLida* lida, const LimiteDaCopia& limite) {
  const bool existia = GetFileAttributesW(destino.c_str()) != INVALID_FILE_ATTRIBUTES;
  // The file the copy reads, held open beside it (sharing everything, so that it holds no one
  // back) to tell its state through the file, whatever its name names meanwhile, and what it is.
  const Alca aberta = AlcaDe(CreateFileW(
      origem.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (limite.semLigacao ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
      nullptr));
  if (!aberta.Valida()) return UltimoErro();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(H(aberta), &info)) return UltimoErro();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ErroDoSistema(ERROR_DIRECTORY);
  }
  if (limite.semLigacao && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return EhLigacao();
  }
  if (GetFileType(H(aberta)) != FILE_TYPE_DISK) return NaoEhArquivoComum();
  auto estado = EstadoPelaAlca(H(aberta));
  if (!estado) return estado.erro();
  if (estado.valor().tamanho > limite.maximo) return PassaDoLimite(limite.maximo);
  if (lida != nullptr) lida->aoAbrir = estado.valor();
  Vigia vigia{progresso, destino, limite.maximo};
  std::optional<std::thread> olho;
  const bool conta = progresso || limite.maximo != UINT64_MAX;
  if (conta) {
    vigia.total = estado.valor().tamanho;
    olho.emplace([&vigia] { vigia.Vigiar(); });
  }
  const BOOL copiou = CopyFileExW(origem.c_str(), destino.c_str(), conta ? AvisaProgresso : nullptr,
                                  &vigia, &vigia.cancelar, COPY_FILE_FAIL_IF_EXISTS);
  const DWORD codigo = GetLastError();
  vigia.terminou = true;
  if (olho) olho->join();
  if (vigia.passou) {
    if (copiou || !existia) {
      [[maybe_unused]] const auto apagou = ApagaArquivo(destino);
    }
    return PassaDoLimite(limite.maximo);
  }
  // Stopped by its progress: given up by whoever waited, who removes what it left (the name may
  // have passed to a newer copy by the time this one ends).
  const bool parada = vigia.cancelar != FALSE;
  if (!copiou) {
    // A copy that failed midway may leave its partial file behind, where nothing stood before.
    if (!existia && !parada) {
      [[maybe_unused]] const auto apagou = ApagaArquivo(destino);
    }
    return ErroDoSistema(codigo);
  }
  // The copy carries the source's attributes, read-only among them. The workstation's copy is not
  // a publication: read-only, it could be neither flushed here nor deleted once it is a backup.
  const DWORD atributos = GetFileAttributesW(destino.c_str());
  Resultado<void> pronta;
  if (atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_READONLY) != 0 &&
      !SetFileAttributesW(destino.c_str(), atributos & ~FILE_ATTRIBUTE_READONLY)) {
    pronta = UltimoErro();
  }
  if (pronta) pronta = DescarregaArquivo(destino);
  // Read whole: where the tests may come in before the source's state is taken.
  PontoDeFalha("copiado");
  if (pronta && lida != nullptr) {
    if (auto fim = EstadoPelaAlca(H(aberta))) {
      lida->aoFim = fim.valor();
    } else {
      pronta = fim.erro();
    }
  }
  if (!pronta) {
    [[maybe_unused]] const auto apagou = ApagaArquivo(destino);
  }
  return pronta;
}

Resultado<void> ArquivoComum(const std::filesystem::path& caminho) {
  const DWORD atributos = GetFileAttributesW(caminho.c_str());
  if (atributos == INVALID_FILE_ATTRIBUTES) return UltimoErro();
  if ((atributos & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EhLigacao();
  if ((atributos & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ErroDoSistema(ERROR_DIRECTORY);
  }
  if ((atributos & FILE_ATTRIBUTE_DEVICE) != 0) return NaoEhArquivoComum();
  return {};
}

Resultado<void> PoeComoPrograma(const std::filesystem::path&) { return {}; }

Resultado<std::uint64_t> EspacoLivre(const std::filesystem::path& diretorio) {
  ULARGE_INTEGER livre{};
  if (!GetDiskFreeSpaceExW(diretorio.c_str(), &livre, nullptr, nullptr)) return UltimoErro();
  return static_cast<std::uint64_t>(livre.QuadPart);
}

}  // namespace plataforma
