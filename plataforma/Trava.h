#pragma once

// Locks on files that others may hold: the lock that keeps two runs out of one directory, and the
// log that every workstation appends to under a lock of its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "plataforma/Alca.h"
#include "plataforma/Resultado.h"

namespace plataforma {

// Appends `bytes` to the log `caminho` in a single write, creating it when it is missing, after
// moving the log to `anterior` (replacing it) when it has grown past `limite`. Both are done under
// a lock on the log itself (a byte-range lock, which SMB shares honour), and on the file that holds
// the name once the lock is had: two processes that find the log too big at once rotate it once,
// and no line is lost. Where the file system has no locks, the line is appended without one; a lock
// that another process holds for longer than a couple of seconds leaves the line unwritten, with
// an error. The log is never opened through a link.
// Appends by several processes of one machine never tear each other's lines; across machines on a
// share that holds because each append is under the lock (NFS clients, for one, append at the end
// they last saw).
Resultado<void> AcrescentaComRodizio(const std::filesystem::path& caminho, std::string_view bytes,
                                     std::uint64_t limite, const std::filesystem::path& anterior);

// An exclusive lock on a file, held until the object goes or the process dies, whatever way it
// dies. The file is created when missing and removed when the lock is let go, where that can be
// done safely.
class Trava {
 public:
  // The lock when it can be had at once, nothing when someone else holds it, or the error that
  // stops it from being had at all.
  static Resultado<std::optional<Trava>> Tenta(const std::filesystem::path& arquivo);

  Trava(Trava&&) noexcept = default;
  // The lock this one held goes with `outra`, which lets it go when it goes.
  Trava& operator=(Trava&& outra) noexcept {
    std::swap(alca_, outra.alca_);
    std::swap(arquivo_, outra.arquivo_);
    return *this;
  }
  ~Trava();

 private:
  Trava(Alca alca, std::filesystem::path arquivo)
      : alca_(std::move(alca)), arquivo_(std::move(arquivo)) {}
  Alca alca_;
  std::filesystem::path arquivo_;
};

}  // namespace plataforma
