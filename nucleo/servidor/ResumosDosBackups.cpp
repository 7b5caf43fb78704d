/*
 * Converts between the text of a backup digest list and pairs of backup name and digest; the file
 * reader only fetches a bounded start of the file and hands it to the same parser.
 */
#include "nucleo/servidor/ResumosDosBackups.h"

#include <algorithm>

#include "nucleo/servidor/ResumoPublicado.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

// A list of a few backups' digests: what lies past this is never looked at.
constexpr std::size_t kLimiteResumos = 256 * 1024;

}  // namespace

std::u16string NomeResumosDosBackups(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".backups.sha256";
}

std::vector<std::pair<std::u16string, std::string>> LeResumosDosBackups(std::string_view texto) {
  std::vector<std::pair<std::u16string, std::string>> resumos;
  while (!texto.empty()) {
    // Without a line feed, find gives npos, so min ends the last line at the text's end.
    const std::size_t fim = std::min(texto.find('\n'), texto.size());
    std::string_view linha = texto.substr(0, fim);
    // On that last line fim + 1 would pass the end, which remove_prefix must not do.
    texto.remove_prefix(std::min(fim + 1, texto.size()));
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    // "<64 digits>", two spaces (or a space and sha256sum's "*"), the name.
    if (linha.size() < 67 || linha[64] != ' ' || (linha[65] != ' ' && linha[65] != '*')) continue;
    // Only 64 hexadecimal digits in a row pass: a blank among them leaves shorter words.
    const auto resumo = ResumoDoTexto(linha.substr(0, 64));
    if (!resumo) continue;
    // Order and repeated names are kept as they stand in the text.
    resumos.emplace_back(plataforma::DeUtf8(std::string(linha.substr(66))), *resumo);
  }
  return resumos;
}

std::vector<std::pair<std::u16string, std::string>> LeArquivoDeResumosDosBackups(
    const std::filesystem::path& caminho) {
  const auto lido = plataforma::LeInicioSeExiste(caminho, kLimiteResumos);
  if (!lido || !lido.valor()) return {};
  return LeResumosDosBackups(*lido.valor());
}

std::string TextoDosResumosDosBackups(
    const std::vector<std::pair<std::u16string, std::string>>& resumos) {
  std::string texto;
  for (const auto& [nome, resumo] : resumos) {
    texto += resumo + "  " + plataforma::ParaUtf8(nome) + "\n";
  }
  return texto;
}

}  // namespace nucleo
