/*
 * Brings about the tests' faults with Linux's own means: the immutable flag, a descriptor held
 * open for writing, and the process's file size limit. The flag and the limit are put back only
 * where they were set.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "Falhas.h"

namespace {

// Reads the flags first so that only the immutable bit changes and the file keeps its others.
bool MarcaImutavel(int fd, bool imutavel) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = imutavel ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace

Preso::Preso(const std::filesystem::path& caminho)
    : alca_(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC)) {
  ativo_ = alca_ >= 0 && MarcaImutavel(static_cast<int>(alca_), true);
}

void Preso::Solta() {
  // Clearing the flag needs the descriptor, so it comes before the close; a second call finds
  // nothing left to do.
  if (ativo_) MarcaImutavel(static_cast<int>(alca_), false);
  ativo_ = false;
  if (alca_ >= 0) ::close(static_cast<int>(alca_));
  alca_ = -1;
}

EmExame::EmExame(const std::filesystem::path& caminho)
    : alca_(::open(caminho.c_str(), O_WRONLY | O_CLOEXEC)) {}

void EmExame::Solta() {
  if (alca_ >= 0) ::close(static_cast<int>(alca_));
  alca_ = -1;
}

CopiaInterrompida::CopiaInterrompida(const std::filesystem::path& /*temporario*/) {
  rlimit limite{};
  if (::getrlimit(RLIMIT_FSIZE, &limite) != 0) return;
  anterior_ = limite.rlim_cur;
  // A write past the limit fails with EFBIG instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops, to 1048576 bytes; the hard one stays, so the destructor may raise
  // it again.
  limite.rlim_cur = 1 << 20;
  ativa_ = ::setrlimit(RLIMIT_FSIZE, &limite) == 0;
}

CopiaInterrompida::~CopiaInterrompida() {
  if (!ativa_) return;
  rlimit limite{};
  ::getrlimit(RLIMIT_FSIZE, &limite);
  limite.rlim_cur = static_cast<rlim_t>(anterior_);
  ::setrlimit(RLIMIT_FSIZE, &limite);
}
