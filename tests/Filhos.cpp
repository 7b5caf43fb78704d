#include "Filhos.h"

#include <algorithm>

#include "Plataforma.h"

std::filesystem::path CaminhoDoAuxiliar(std::string_view nome) {
  const auto executavel = plataforma::CaminhoExecutavel();
  return executavel.valor().parent_path() /
         (std::string(nome) + executavel.valor().extension().string());
}

std::filesystem::path CaminhoDoAuxiliar() { return CaminhoDoAuxiliar("dorme"); }

std::vector<std::uint32_t> IdsCom(std::u16string_view nome) {
  std::vector<std::uint32_t> ids;
  auto instantaneo = plataforma::Instantaneo::Tira();
  if (!instantaneo) return ids;
  auto lista = std::move(instantaneo).valor();
  plataforma::EntradaProcesso entrada;
  for (bool ha = lista.Primeira(entrada); ha; ha = lista.Proxima(entrada)) {
    if (entrada.szExeFile == nome) ids.push_back(entrada.th32ProcessID);
  }
  return ids;
}

bool Contem(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}
