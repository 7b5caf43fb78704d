#pragma once

// The local clock, and a pause of the calling thread.

#include <chrono>

namespace plataforma {

struct DataHora {
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
};
DataHora AgoraLocal();
// Blocks the calling thread.
void Pausa(std::chrono::milliseconds duracao);

}  // namespace plataforma
