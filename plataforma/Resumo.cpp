// The digest of bytes in memory, through each system's own (Sha256De).

#include <algorithm>

#include "plataforma/Interno.h"
#include "plataforma/Resumo.h"

namespace plataforma {

Resultado<std::string> Sha256DoTexto(std::string_view bytes) {
  std::size_t posicao = 0;
  const auto le = [&](unsigned char* bloco, std::size_t n) -> Resultado<std::size_t> {
    const std::size_t parte = std::min(n, bytes.size() - posicao);
    std::copy_n(bytes.data() + posicao, parte, bloco);
    posicao += parte;
    return parte;
  };
  return interno::Sha256De(le, {}, UINT64_MAX);
}

}  // namespace plataforma
