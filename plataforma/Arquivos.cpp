// What files are, whatever the system: a file read by position from several threads, over the
// primitives each system's half gives (Interno.h).

#include <algorithm>
#include <string>
#include <utility>

#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Interno.h"

namespace plataforma {

// The code 0 marks an error with no system error number behind it, since the limit is checked by
// the program. The digits are plain ASCII, so widening each char yields valid UTF-16.
Erro PassaDoLimite(std::uint64_t maximo) {
  const std::string n = std::to_string(maximo);
  return Erro{u"o arquivo do servidor passa de " + std::u16string(n.begin(), n.end()) +
                  u" bytes, o tamanho publicado",
              0};
}

Erro NaoEhArquivoComum() { return Erro{u"o arquivo do servidor não é um arquivo comum", 0}; }

Erro EhLigacao() { return Erro{u"o arquivo do servidor é um link, que não é seguido", 0}; }

ArquivoLido::ArquivoLido(const std::filesystem::path& caminho)
    : alca_(interno::AbreParaLer(caminho)) {}

Resultado<std::uint64_t> ArquivoLido::Le(
    std::uint64_t desde, std::uint64_t ate, std::span<char> bloco,
    const std::function<bool(std::string_view pedaco)>& pedaco) const {
  std::uint64_t onde = desde;
  while (onde < ate) {
    // The minimum is taken in 64 bits before narrowing. With a 4096-byte `bloco`, bytes 0 to 10000
    // are asked for as 4096, 4096 and 1808.
    const auto quer = static_cast<std::size_t>(std::min<std::uint64_t>(bloco.size(), ate - onde));
    const auto n = interno::LeEm(alca_, onde, bloco.data(), quer);
    if (!n) return n.erro();
    if (n.valor() == 0) break;
    // Advanced before `pedaco` is called, so a piece it refuses still counts in the answer. A file
    // that ends early answers less than `ate`, without an error.
    onde += n.valor();
    if (!pedaco(std::string_view(bloco.data(), n.valor()))) break;
  }
  return onde;
}

}  // namespace plataforma
