#pragma once

// The local clock, and a pause of the calling thread.

#include <chrono>
#include <cstdint>

namespace plataforma {

struct DataHora {
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
};
DataHora AgoraLocal();
// The moment `nanossegundos` since 1970-01-01 UTC (a file's time) on the local clock's calendar.
DataHora LocalDe(std::int64_t nanossegundos);
// Blocks the calling thread.
void Pausa(std::chrono::milliseconds duracao);

}  // namespace plataforma
