// Locks on Windows: a file opened without sharing for a directory's lock, and LockFileEx on a byte
// of the log.

#include <windows.h>

#include <chrono>

#include "plataforma/Interno.h"
#include "plataforma/Trava.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;

namespace {

// A lock file being deleted as its holder lets go refuses to open for a moment: this many times,
// this many milliseconds apart, before the refusal is taken for what it says.
constexpr int kTentativasTrava = 10;
constexpr DWORD kVoltaTrava = 20;

// The file a handle holds, and the one a name holds now, are one and the same.
bool MesmoArquivo(HANDLE alca, const std::filesystem::path& caminho) {
  const Alca nome =
      AlcaDe(CreateFileW(caminho.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION nosso{};
  BY_HANDLE_FILE_INFORMATION dele{};
  return nome.Valida() && GetFileInformationByHandle(alca, &nosso) &&
         GetFileInformationByHandle(H(nome), &dele) &&
         nosso.dwVolumeSerialNumber == dele.dwVolumeSerialNumber &&
         nosso.nFileIndexHigh == dele.nFileIndexHigh && nosso.nFileIndexLow == dele.nFileIndexLow;
}

// Whether the file opened (with FILE_FLAG_OPEN_REPARSE_POINT) is a link or another reparse point.
bool EhLigacaoAberta(HANDLE alca) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(alca, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

Resultado<void> AcrescentaComRodizio(const std::filesystem::path& caminho, std::string_view bytes,
                                     std::uint64_t limite, const std::filesystem::path& anterior) {
  for (int tentativa = 0;; ++tentativa) {
    // With append access, every write lands whole at the end of the file; read access is what a
    // byte-range lock asks for.
    const Alca arquivo = AlcaDe(
        CreateFileW(caminho.c_str(), FILE_APPEND_DATA | GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!arquivo.Valida()) return UltimoErro();
    // Never through a link: whoever may write the log's directory must not choose what is appended
    // to.
    if (EhLigacaoAberta(H(arquivo))) return ErroDoSistema(ERROR_CANT_ACCESS_FILE);
    // A byte far past any log's end: the lock keeps out other writers of the log, not readers.
    OVERLAPPED onde{};
    onde.OffsetHigh = 0x7FFFFFFF;
    // Anyone who can open the log can hold its lock: the wait for it is bounded.
    const auto ate = std::chrono::steady_clock::now() + interno::kEsperaDoLog;
    bool travou = false;
    for (;;) {
      travou = LockFileEx(H(arquivo), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &onde) != FALSE;
      if (travou || GetLastError() != ERROR_LOCK_VIOLATION) break;
      if (std::chrono::steady_clock::now() >= ate) return interno::LogTravado();
      Sleep(20);
    }
    const bool mesmo = MesmoArquivo(H(arquivo), caminho);
    // The holder before us may have rotated the log while we waited: ours is then the old one.
    if (travou && !mesmo && tentativa < 100) continue;
    LARGE_INTEGER tamanho{};
    if (travou && mesmo && GetFileSizeEx(H(arquivo), &tamanho) &&
        static_cast<std::uint64_t>(tamanho.QuadPart) > limite && tentativa < 100) {
      if (!MoveFileExW(caminho.c_str(), anterior.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return UltimoErro();
      }
      continue;
    }
    DWORD escritos = 0;
    if (!WriteFile(H(arquivo), bytes.data(), static_cast<DWORD>(bytes.size()), &escritos,
                   nullptr)) {
      return UltimoErro();
    }
    if (escritos != bytes.size()) return ErroDoSistema(ERROR_DISK_FULL);
    // Closing the handle lets the lock go.
    return {};
  }
}

Resultado<std::optional<Trava>> Trava::Tenta(const std::filesystem::path& arquivo) {
  // Opened without sharing, the file is the lock; the system deletes it when the handle closes,
  // however the process ends.
  for (int tentativa = 0;; ++tentativa) {
    Alca alca = AlcaDe(CreateFileW(
        arquivo.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // Never through a link (closing it deletes the link, not what it names).
    if (alca.Valida() && EhLigacaoAberta(H(alca))) return ErroDoSistema(ERROR_CANT_ACCESS_FILE);
    if (alca.Valida()) return std::optional<Trava>(Trava(std::move(alca), arquivo));
    const DWORD codigo = GetLastError();
    // Held by someone else.
    if (codigo == ERROR_SHARING_VIOLATION) return std::optional<Trava>();
    // Refused for a moment while its holder's file is being deleted; refused for good where this
    // user may not create it at all, which is not another run.
    if (codigo != ERROR_ACCESS_DENIED || tentativa >= kTentativasTrava)
      return ErroDoSistema(codigo);
    Sleep(kVoltaTrava);
  }
}

// The handle closes itself, and the system deletes the file.
Trava::~Trava() = default;

}  // namespace plataforma
