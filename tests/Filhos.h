#pragma once

// Real child processes for the tests: the helper program started under whatever name a case needs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class Filho {
 public:
  // Starts `programa` with its full path as argv[0], and returns once it runs that program. On
  // POSIX, `usuario` starts it under that user and group id, and `argv0` replaces its argv[0].
  explicit Filho(const std::filesystem::path& programa, std::optional<unsigned> usuario = {},
                 const char* argv0 = nullptr);
  Filho(const Filho&) = delete;
  Filho& operator=(const Filho&) = delete;
  // Ends the child if it still runs, and collects it.
  ~Filho();

  std::uint32_t Id() const { return id_; }
  // True once the child has ended, waiting up to `limite` for it.
  bool Terminou(std::chrono::milliseconds limite);

 private:
  std::uint32_t id_ = 0;
  std::intptr_t alca_ = 0;
  bool coletado_ = false;
};

// Descriptors or handles the test process holds open.
std::size_t DescritoresAbertos();

// The helper program, beside the test program.
std::filesystem::path CaminhoDoAuxiliar();

// Copies the helper program under `nome` into `diretorio`, ready to be started.
std::filesystem::path CopiaAuxiliar(const std::filesystem::path& diretorio,
                                    const std::filesystem::path& nome);

// The ids of the running processes whose image name is `nome`.
std::vector<std::uint32_t> IdsCom(std::u16string_view nome);
bool Contem(const std::vector<std::uint32_t>& ids, std::uint32_t id);
