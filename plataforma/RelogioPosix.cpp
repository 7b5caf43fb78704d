// The clock on Linux and other POSIX systems.

#include <ctime>
#include <thread>

#include "plataforma/Relogio.h"

namespace plataforma {

DataHora AgoraLocal() {
  const std::time_t agora = std::time(nullptr);
  std::tm partes{};
  ::localtime_r(&agora, &partes);
  return {partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday,
          partes.tm_hour,        partes.tm_min,     partes.tm_sec};
}

DataHora LocalDe(std::int64_t nanossegundos) {
  // Floored, so that a time before 1970 keeps its second.
  std::int64_t segundos = nanossegundos / 1'000'000'000;
  if (nanossegundos % 1'000'000'000 < 0) --segundos;
  const auto quando = static_cast<std::time_t>(segundos);
  std::tm partes{};
  ::localtime_r(&quando, &partes);
  return {partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday,
          partes.tm_hour,        partes.tm_min,     partes.tm_sec};
}

void Pausa(std::chrono::milliseconds duracao) { std::this_thread::sleep_for(duracao); }

}  // namespace plataforma
