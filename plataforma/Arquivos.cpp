// What files are, whatever the system: the reading of files in rounds, over the primitives each
// system's half gives (Interno.h).

#include <algorithm>
#include <string>
#include <utility>

#include "Arquivos.h"
#include "Copia.h"
#include "Interno.h"

namespace plataforma {

Erro PassaDoLimite(std::uint64_t maximo) {
  const std::string n = std::to_string(maximo);
  return Erro{u"o arquivo do servidor passa de " + std::u16string(n.begin(), n.end()) +
                  u" bytes, o tamanho publicado",
              0};
}

Erro NaoEhArquivoComum() { return Erro{u"o arquivo do servidor não é um arquivo comum", 0}; }

Erro EhLigacao() { return Erro{u"o arquivo do servidor é um link, que não é seguido", 0}; }

Resultado<std::vector<bool>> LePorPedacos(
    const std::vector<std::filesystem::path>& arquivos, int voltas,
    const std::function<void(int volta, std::string_view pedaco)>& pedaco,
    const std::function<std::uint64_t()>& recomeco) {
  std::vector<Alca> abertos;
  std::vector<std::uint64_t> lidos(arquivos.size(), 0);
  std::vector<bool> leu(arquivos.size(), false);
  for (const auto& caminho : arquivos) abertos.push_back(interno::AbreParaLer(caminho));
  // Pieces small enough to stay in the processor's cache while they are read.
  std::vector<char> bloco(std::size_t{128} << 10);
  for (int volta = 0; volta < voltas; ++volta) {
    std::uint64_t pula = volta > 0 && recomeco ? recomeco() : 0;
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
      if (!abertos[i].Valida() || (volta > 0 && !leu[i])) continue;
      if (volta > 0) {
        if (pula >= lidos[i]) {
          pula -= lidos[i];
          continue;
        }
        if (auto posto = interno::PoeEm(abertos[i], pula); !posto) return posto.erro();
      }
      std::uint64_t total = std::exchange(pula, 0);
      for (;;) {
        std::size_t quer = bloco.size();
        if (volta > 0) {
          quer = static_cast<std::size_t>(std::min<std::uint64_t>(quer, lidos[i] - total));
        }
        if (quer == 0) break;
        const auto n = interno::LeAte(abertos[i], bloco.data(), quer);
        // A file that fails in the first round was read as far as it went.
        if (!n && volta == 0) break;
        if (!n) return n.erro();
        if (n.valor() == 0) break;
        total += n.valor();
        pedaco(volta, std::string_view(bloco.data(), n.valor()));
      }
      if (volta == 0) {
        lidos[i] = total;
        leu[i] = true;
      }
    }
  }
  return leu;
}

}  // namespace plataforma
