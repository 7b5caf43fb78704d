// The clock on Linux and other POSIX systems.

#include <ctime>
#include <thread>

#include "Relogio.h"

namespace plataforma {

DataHora AgoraLocal() {
  const std::time_t agora = std::time(nullptr);
  std::tm partes{};
  ::localtime_r(&agora, &partes);
  return {partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday,
          partes.tm_hour,        partes.tm_min,     partes.tm_sec};
}

void Pausa(std::chrono::milliseconds duracao) { std::this_thread::sleep_for(duracao); }

}  // namespace plataforma
