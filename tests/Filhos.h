#pragma once

// Real child processes for the tests: the helper program started under whatever name a case needs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// How a program that was run to its end ended: its exit code and what it wrote on its standard
// output; nothing for the code when it did not end in time (it is then killed).
struct Rodada {
  std::optional<int> codigo;
  std::string saida;
  // True once its standard output was closed by every process that held it, before the limit.
  bool saidaFechada = false;
};
// A variable for the program's environment; an empty value removes it.
using Variavel = std::pair<std::string, std::string>;
// Runs `programa` with `argumentos`, in its own directory, with `ambiente` over this process's
// environment, and waits up to `limite` for it to end. On POSIX, `usuario` runs it under that user
// and group id, with no other group. `onde`: the directory it runs in, when not its own.
Rodada Roda(const std::filesystem::path& programa, const std::vector<std::u16string>& argumentos,
            const std::vector<Variavel>& ambiente, std::chrono::milliseconds limite,
            std::optional<unsigned> usuario = {}, const std::filesystem::path& onde = {});

// A helper program beside the test program, by its name without extension ("dorme", "eco").
std::filesystem::path CaminhoDoAuxiliar(std::string_view nome);
