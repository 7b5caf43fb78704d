/*
 * Brings about the same faults through exclusive handles and through a directory that takes the
 * copy's name. Each object undoes only what it managed to set up.
 */
#include <windows.h>

#include "Falhas.h"

namespace {

HANDLE H(std::intptr_t alca) { return reinterpret_cast<HANDLE>(alca); }

}  // namespace

Preso::Preso(const std::filesystem::path& caminho) {
  // No sharing at all: neither a rename nor another open gets through while this is held.
  const HANDLE alca = CreateFileW(caminho.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ativo_ = alca != INVALID_HANDLE_VALUE;
  if (ativo_) alca_ = reinterpret_cast<std::intptr_t>(alca);
}

void Preso::Solta() {
  // The handle value stays in alca_ afterwards, so ativo_ is what keeps a second call from closing
  // it twice.
  if (ativo_) CloseHandle(H(alca_));
  ativo_ = false;
}

EmExame::EmExame(const std::filesystem::path& caminho) {
  const HANDLE alca = CreateFileW(caminho.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (alca != INVALID_HANDLE_VALUE) alca_ = reinterpret_cast<std::intptr_t>(alca);
}

void EmExame::Solta() {
  if (alca_ != -1) CloseHandle(H(alca_));
  alca_ = -1;
}

CopiaInterrompida::CopiaInterrompida(const std::filesystem::path& temporario)
    : temporario_(temporario) {
  // Fails when the name is already taken; ativa_ is then false and the destructor leaves what was
  // there alone.
  ativa_ = CreateDirectoryW(temporario.c_str(), nullptr) != FALSE;
}

CopiaInterrompida::~CopiaInterrompida() {
  if (ativa_) RemoveDirectoryW(temporario_.c_str());
}
