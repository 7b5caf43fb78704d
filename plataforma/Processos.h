#pragma once

// The running processes: a list of them as it stands now, and ending one of them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plataforma/Alca.h"
#include "plataforma/Resultado.h"

namespace plataforma {

struct EntradaProcesso {
  std::uint32_t id = 0;
  // The executable's file name without its directory.
  std::u16string nome;
  // Tells this process apart from a later one that reuses its id (0 where the system needs none).
  std::uint64_t marca = 0;
};

// The system's processes as they stand now.
Resultado<std::vector<EntradaProcesso>> ListaProcessos();

// A process opened with the right to terminate it and to wait for its end.
class Processo {
 public:
  // Nothing when the process has gone or may not be opened.
  static std::optional<Processo> Abre(const EntradaProcesso& entrada);

  // Ends the process at once, with exit code 0; does not wait for it to go.
  bool Termina();
  std::uint32_t Id() const { return id_; }

 private:
  Processo(Alca alca, std::uint32_t id) : alca_(std::move(alca)), id_(id) {}
  friend std::vector<std::uint32_t> EsperaTermino(std::span<const Processo> processos,
                                                  std::chrono::milliseconds limite);
  Alca alca_;
  std::uint32_t id_;
};

// Waits until every process has ended or `limite` has passed; answers the ids of those still there.
std::vector<std::uint32_t> EsperaTermino(std::span<const Processo> processos,
                                         std::chrono::milliseconds limite);

}  // namespace plataforma
