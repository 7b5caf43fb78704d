#include "nucleo/diretorio/AssinadasInstaladas.h"

#include "nucleo/comum/Textos.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Texto.h"

namespace nucleo {

namespace fs = std::filesystem;

std::u16string NomeRegistroDaAssinatura(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".assinada";
}

namespace {

// One line of the record: "<key> <number>[ <validity>]". Nothing when it is not one.
std::optional<std::pair<std::string, AssinadaInstalada>> LinhaDoRegistro(std::string_view linha) {
  const auto numeroDe = [](std::string_view texto) -> std::optional<std::uint64_t> {
    if (texto.empty() || texto.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : texto) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
  };
  const auto espaco = linha.find(' ');
  if (espaco == 0 || espaco == std::string_view::npos) return std::nullopt;
  const std::string_view resto = linha.substr(espaco + 1);
  const auto outro = resto.find(' ');
  const auto numero = numeroDe(resto.substr(0, outro));
  if (!numero) return std::nullopt;
  AssinadaInstalada instalada{*numero, std::nullopt};
  if (outro != std::string_view::npos) {
    const auto validade = numeroDe(resto.substr(outro + 1));
    if (!validade) return std::nullopt;
    instalada.validade = static_cast<std::int64_t>(*validade);
  }
  return std::pair(std::string(linha.substr(0, espaco)), instalada);
}

std::string TextoDaLinha(const std::string& chave, const AssinadaInstalada& instalada) {
  return chave + " " + std::to_string(instalada.numero) +
         (instalada.validade ? " " + std::to_string(*instalada.validade) : std::string()) + "\n";
}

}  // namespace

Resultado<std::optional<AssinadaInstalada>> LeAssinadaSob(const fs::path& registro,
                                                          std::u16string_view chave) {
  const auto recusa = [&](const std::u16string& motivo) {
    return Erro{u"O registro das publicações assinadas instaladas, " +
                plataforma::TextoDeCaminho(registro) + u", não pôde ser lido: " + motivo +
                u". Para aceitar outra vez a publicação do servidor, apague esse arquivo. Nada foi "
                u"feito."};
  };
  // A record is a line per key: one far larger was never written by the program.
  constexpr std::size_t kRegistroMaximo = 64 * 1024;
  const auto lido = plataforma::LeInicioSeExiste(registro, kRegistroMaximo + 1);
  if (!lido) return recusa(Motivo(lido.erro()));
  if (!lido.valor()) return std::optional<AssinadaInstalada>();
  const std::string& texto = *lido.valor();
  const std::u16string estranho = u"ele não tem o formato que o Atualizador grava";
  if (texto.size() > kRegistroMaximo) return recusa(estranho);
  const std::string minha = plataforma::ParaUtf8(chave);
  std::optional<AssinadaInstalada> achada;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    const auto fim = texto.find('\n', inicio);
    if (fim == std::string::npos) return recusa(estranho);
    const auto linha = LinhaDoRegistro(std::string_view(texto).substr(inicio, fim - inicio));
    if (!linha) return recusa(estranho);
    if (linha->first == minha) achada = linha->second;
    inicio = fim + 1;
  }
  return achada;
}

Resultado<void> AnotaAssinadaEm(const fs::path& registro, std::u16string_view chave,
                                const AssinadaInstalada& instalada) {
  const std::string minha = plataforma::ParaUtf8(chave);
  std::string texto;
  AssinadaInstalada nova = instalada;
  // The other keys' lines as they are; one that cannot be read is replaced by this key's alone.
  if (const auto lido = plataforma::LeInicioSeExiste(registro, 64 * 1024); lido && lido.valor()) {
    std::size_t inicio = 0;
    const std::string& antigo = *lido.valor();
    while (inicio < antigo.size()) {
      auto fim = antigo.find('\n', inicio);
      if (fim == std::string::npos) fim = antigo.size();
      const auto linha = LinhaDoRegistro(std::string_view(antigo).substr(inicio, fim - inicio));
      inicio = fim + 1;
      if (!linha) continue;
      if (linha->first != minha) {
        texto += TextoDaLinha(linha->first, linha->second);
      } else if (linha->second.numero > nova.numero) {
        nova = linha->second;
      }
    }
  }
  return plataforma::SubstituiArquivo(registro, texto + TextoDaLinha(minha, nova));
}

Resultado<void> PoeAssinadasAProvaEm(const fs::path& registro) {
  const auto lido = plataforma::LeInicioSeExiste(registro, 64 * 1024);
  if (!lido) return lido.erro();
  if (!lido.valor()) return {};
  const std::string& antigo = *lido.valor();
  std::string texto;
  for (std::size_t inicio = 0; inicio < antigo.size();) {
    auto fim = antigo.find('\n', inicio);
    if (fim == std::string::npos) fim = antigo.size();
    auto linha = LinhaDoRegistro(std::string_view(antigo).substr(inicio, fim - inicio));
    inicio = fim + 1;
    if (!linha) continue;
    linha->second.validade = 0;
    texto += TextoDaLinha(linha->first, linha->second);
  }
  return plataforma::SubstituiArquivo(registro, texto);
}

}  // namespace nucleo
