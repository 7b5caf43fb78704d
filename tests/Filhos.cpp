/*
 * Finds the helper programs beside the test program and looks up running processes by image name.
 */
#include "Filhos.h"

#include <algorithm>

#include "plataforma/Plataforma.h"

std::filesystem::path CaminhoDoAuxiliar(std::string_view nome) {
  const auto executavel = plataforma::CaminhoExecutavel();
  // The helper takes the test program's own extension: "dorme" becomes "dorme.exe" beside an .exe,
  // and stays "dorme" where there is none.
  return executavel.valor().parent_path() /
         (std::string(nome) + executavel.valor().extension().string());
}

std::filesystem::path CaminhoDoAuxiliar() { return CaminhoDoAuxiliar("dorme"); }

std::vector<std::uint32_t> IdsCom(std::u16string_view nome) {
  std::vector<std::uint32_t> ids;
  const auto processos = plataforma::ListaProcessos();
  // A failed listing looks the same to the caller as no match.
  if (!processos) return ids;
  for (const auto& entrada : processos.valor()) {
    if (entrada.nome == nome) ids.push_back(entrada.id);
  }
  return ids;
}

bool Contem(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}
