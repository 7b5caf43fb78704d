#include "nucleo/relatorio/LeituraDoLog.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/comum/Paralelo.h"
#include "plataforma/Arquivos.h"

namespace nucleo {
namespace {

// A part smaller than this is not worth a thread of its own; and at most so many parts at once.
constexpr std::uint64_t kParteMinima = std::uint64_t{8} << 20;
constexpr std::size_t kPartesMaximas = 6;
// Pieces small enough to stay in the processor's cache while they are read.
constexpr std::size_t kBloco = std::size_t{128} << 10;

// A part of one of the log's files: from `inicio` to `fim` in it (the lines that begin there, the
// last one whole wherever it ends), the file read no further than `limite`; `base`: where the file
// begins in the log's order.
struct Parte {
  std::size_t arquivo = 0;
  std::uint64_t base = 0;
  std::uint64_t inicio = 0;
  std::uint64_t fim = 0;
  std::uint64_t limite = 0;
};

// Reads a part into `leitor`; answers where the reading of the file stopped.
std::uint64_t LeParte(const plataforma::ArquivoLido& arquivo, const Parte& parte,
                      LeitorDoLog& leitor) {
  std::vector<char> bloco(kBloco);
  // A part that does not begin the file begins after the line break that ends the line before
  // it: that line is the part before's.
  bool pulando = parte.inicio > 0;
  std::uint64_t onde = pulando ? parte.inicio - 1 : 0;
  if (!pulando) leitor.Desde(parte.base);
  const std::uint64_t fim = parte.fim;
  const auto leu = arquivo.Le(onde, parte.limite, bloco, [&](std::string_view pedaco) {
    std::uint64_t daqui = onde;
    onde += pedaco.size();
    if (pulando) {
      const std::size_t quebra = pedaco.find('\n');
      if (quebra == std::string_view::npos) return onde < fim;
      daqui += quebra + 1;
      pedaco.remove_prefix(quebra + 1);
      pulando = false;
      if (daqui >= fim) return false;
      leitor.Desde(parte.base + daqui);
    }
    if (daqui + pedaco.size() < fim) {
      leitor.Pedaco(pedaco);
      return true;
    }
    // The part ends in this piece, or ended before it: on to the end of the line it ends in.
    std::size_t desde = 0;
    if (daqui < fim) {
      const auto ate = static_cast<std::size_t>(fim - daqui);
      if (pedaco[ate - 1] == '\n') {
        leitor.Pedaco(pedaco.substr(0, ate));
        return false;
      }
      desde = ate;
    }
    const std::size_t quebra = pedaco.find('\n', desde);
    if (quebra == std::string_view::npos) {
      leitor.Pedaco(pedaco);
      return true;
    }
    leitor.Pedaco(pedaco.substr(0, quebra + 1));
    return false;
  });
  leitor.FechaParte();
  // A file that fails is read as far as it went.
  return leu ? leu.valor() : onde;
}

}  // namespace

std::optional<Frota> LeLogDaFrota(const std::vector<std::filesystem::path>& caminhos) {
  std::vector<plataforma::ArquivoLido> arquivos;
  std::vector<std::uint64_t> bases;
  std::vector<Parte> partes;
  const std::size_t nucleos = LinhasDeTrabalho(kPartesMaximas);
  std::uint64_t base = 0;
  for (std::size_t i = 0; i < caminhos.size(); ++i) {
    plataforma::ArquivoLido arquivo(caminhos[i]);
    if (!arquivo.Aberto()) continue;
    const auto medido = plataforma::TamanhoArquivo(caminhos[i]);
    const std::uint64_t tamanho = medido ? medido.valor() : 0;
    // The older file is never appended to; the log may be while it is read, and is read to its end.
    const bool ultimo = i + 1 == caminhos.size();
    const std::uint64_t limite = ultimo ? std::numeric_limits<std::uint64_t>::max() : tamanho;
    const auto n =
        static_cast<std::uint64_t>(std::clamp<std::uint64_t>(tamanho / kParteMinima, 1, nucleos));
    for (std::uint64_t k = 0; k < n; ++k) {
      partes.push_back({arquivos.size(), base, tamanho * k / n,
                        k + 1 < n ? tamanho * (k + 1) / n : limite, limite});
    }
    arquivos.push_back(std::move(arquivo));
    bases.push_back(base);
    base += tamanho;
  }
  if (arquivos.empty()) return std::nullopt;
  std::vector<LeitorDoLog> leitores(partes.size());
  std::vector<std::uint64_t> paradas(partes.size(), 0);
  EmParalelo(partes.size(), [&](std::size_t k) {
    paradas[k] = LeParte(arquivos[partes[k].arquivo], partes[k], leitores[k]);
  });
  // What each file holds as the first round read it: up to where its last part stopped.
  std::vector<std::uint64_t> lidos(arquivos.size(), 0);
  for (std::size_t k = 0; k < partes.size(); ++k) lidos[partes[k].arquivo] = paradas[k];
  LeitorDoLog& leitor = leitores[0];
  for (std::size_t k = 1; k < leitores.size(); ++k) leitor.Junta(std::move(leitores[k]));
  // The second round, through the same open files, in as many slices at once as the first had
  // parts (as many as the machine has cores at most): each slice from the first line it takes to
  // the end of its last.
  std::vector<LeitorDoLog::Recolha> recolhas =
      leitor.Recolhas(std::min<std::size_t>(partes.size(), nucleos));
  EmParalelo(recolhas.size(), [&](std::size_t k) {
    LeitorDoLog::Recolha& recolha = recolhas[k];
    std::vector<char> bloco(kBloco);
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
      const std::uint64_t de = std::max(recolha.desde, bases[i]);
      const std::uint64_t ate = std::min(recolha.ate, bases[i] + lidos[i]);
      if (de >= ate) continue;
      recolha.posicao = de;
      [[maybe_unused]] const auto leu =
          arquivos[i].Le(de - bases[i], ate - bases[i], bloco, [&](std::string_view pedaco) {
            leitor.Recolhe(recolha, pedaco);
            return true;
          });
    }
    leitor.Confere(recolha);
  });
  return leitor.Conclui();
}

}  // namespace nucleo
