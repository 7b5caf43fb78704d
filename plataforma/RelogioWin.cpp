// The clock on Windows.

#include <windows.h>

#include "Relogio.h"

namespace plataforma {

DataHora AgoraLocal() {
  SYSTEMTIME agora{};
  GetLocalTime(&agora);
  return {agora.wYear, agora.wMonth, agora.wDay, agora.wHour, agora.wMinute, agora.wSecond};
}

void Pausa(std::chrono::milliseconds duracao) { Sleep(static_cast<DWORD>(duracao.count())); }

}  // namespace plataforma
