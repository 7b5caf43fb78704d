// The clock on Windows.

#include <windows.h>

#include "plataforma/Relogio.h"
#include "plataforma/Win.h"

namespace plataforma {

// Fills DataHora from the system's local time, either as it stands now or converted from a file's
// time, and puts the calling thread to sleep.
DataHora AgoraLocal() {
  SYSTEMTIME agora{};
  GetLocalTime(&agora);
  return {agora.wYear, agora.wMonth, agora.wDay, agora.wHour, agora.wMinute, agora.wSecond};
}

DataHora LocalDe(std::int64_t nanossegundos) {
  // 100 ns units since 1601-01-01, as a FILETIME counts.
  const auto unidades = static_cast<std::uint64_t>(nanossegundos / 100 + win::kEpocaUnix);
  FILETIME utc{static_cast<DWORD>(unidades), static_cast<DWORD>(unidades >> 32)};
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  // Through UTC first, so the daylight saving rule applied is that of the date converted, not
  // today's.
  if (!FileTimeToSystemTime(&utc, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    // All fields zero: month 0 tells a failed conversion from a real date.
    return {};
  }
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

void Pausa(std::chrono::milliseconds duracao) { Sleep(static_cast<DWORD>(duracao.count())); }

}  // namespace plataforma
