#pragma once

// What the POSIX files of the platform layer share among themselves.

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Resultado.h"

namespace plataforma::posix {

Erro ErroDoSistema(int codigo);
inline Erro UltimoErro() { return ErroDoSistema(errno); }

// A file descriptor, closed when it goes.
class Descritor {
 public:
  explicit Descritor(int fd = -1) : fd_(fd) {}
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  ~Descritor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int solta() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Writes all of `dados`, across short writes and interruptions.
bool EscreveTudo(int fd, std::string_view dados);

// Reads a whole file, at `caminho` relative to the directory `diretorio` (or AT_FDCWD); nothing
// when it cannot be opened or read, with errno saying why.
std::optional<std::string> LeTudo(int diretorio, const char* caminho);

// Forces the directory entry of `arquivo` out to the disk.
void DescarregaDiretorio(const std::filesystem::path& arquivo);

}  // namespace plataforma::posix
