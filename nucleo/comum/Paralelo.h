#pragma once

// Work cut into parts done at once, each in a thread of its own, where the machine has cores.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace nucleo {

// How many threads a job cut into parts takes at most: the machine's cores, up to `maximo`.
inline std::size_t LinhasDeTrabalho(std::size_t maximo) {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, maximo);
}

// Runs `faz(k)` for each k below `n`, each in a thread of its own but the first, which runs here;
// a part the system gives no thread for runs here too, after it. Answers when all are done.
template <class Faz>
void EmParalelo(std::size_t n, const Faz& faz) {
  std::vector<std::thread> linhas;
  std::vector<std::size_t> aqui;
  if (n > 0) aqui.push_back(0);
  for (std::size_t k = 1; k < n; ++k) {
    try {
      linhas.emplace_back([&faz, k] { faz(k); });
    } catch (const std::system_error&) {
      aqui.push_back(k);
    }
  }
  for (const std::size_t k : aqui) faz(k);
  for (auto& linha : linhas) linha.join();
}

}  // namespace nucleo
