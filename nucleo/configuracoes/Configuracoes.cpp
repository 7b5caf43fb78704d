/*
 * Loads and stores the settings in a profile file that sits in the executable's own directory.
 * Reading never reports an error: a missing or malformed number falls back to a default, and so
 * does everything when the executable's path is unknown. Writing does report failure, and covers
 * only the server, the local directory and the file name.
 */
#include "nucleo/configuracoes/Configuracoes.h"

#include "nucleo/configuracoes/NomeArquivo.h"
#include "plataforma/Perfil.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"

namespace nucleo {

Resultado<std::filesystem::path> CaminhoConfiguracoes() {
  auto executavel = plataforma::CaminhoExecutavel();
  if (!executavel) return executavel.erro();
  return executavel.valor().parent_path() / plataforma::CaminhoDeTexto(kArquivoConfiguracoes);
}

namespace {

// Answers 0 for anything but one to six digits between optional spaces: " 12 " gives 12, while
// "-5" and "1234567" give 0. The length limit keeps the sum at 999999 or less, so it cannot
// overflow an int.
int Quantidade(std::u16string_view texto) {
  while (!texto.empty() && texto.front() == u' ') texto.remove_prefix(1);
  while (!texto.empty() && texto.back() == u' ') texto.remove_suffix(1);
  if (texto.empty() || texto.size() > 6) return 0;
  int n = 0;
  for (const char16_t c : texto) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + (c - u'0');
  }
  return n;
}

int Prazo(std::u16string_view texto) {
  const int n = Quantidade(texto);
  // Quantidade's 0 for bad text is below the range, so an absent, malformed or too large value
  // ends as kPrazoPadrao.
  return n >= 1 && n <= kPrazoMaximo ? n : kPrazoPadrao;
}

}  // namespace

Parametros LeParametros(const std::filesystem::path& arquivo) {
  // Values fill Parametros by position, so their order must follow that of its fields.
  return {plataforma::LePerfil(arquivo, kSecao, kChaveServidor, u""),
          plataforma::LePerfil(arquivo, kSecao, kChaveLocal, u""),
          plataforma::LePerfil(arquivo, kSecao, kChaveArquivo, kArquivoPadrao),
          Quantidade(plataforma::LePerfil(arquivo, kSecao, kChaveBackups, u"")),
          Prazo(plataforma::LePerfil(arquivo, kSecao, kChavePrazo, u"")),
          plataforma::LePerfil(arquivo, kSecao, kChaveChave, u"")};
}

Resultado<void> GravaParametros(const std::filesystem::path& arquivo,
                                const Parametros& parametros) {
  const std::pair<std::u16string_view, const std::u16string&> valores[] = {
      {kChaveServidor, parametros.Servidor},
      {kChaveLocal, parametros.Local},
      {kChaveArquivo, parametros.Arquivo}};
  // Stops at the first key that cannot be written; later keys are not attempted.
  for (const auto& [chave, valor] : valores) {
    if (!plataforma::GravaPerfil(arquivo, kSecao, chave, valor)) {
      const auto completo = plataforma::CaminhoCompleto(arquivo);
      return Erro{u"Unable to write to " + plataforma::TextoDeCaminho(completo)};
    }
  }
  return {};
}

Parametros LeConfiguracoes() {
  const auto caminho = CaminhoConfiguracoes();
  if (!caminho) return {{}, {}, std::u16string(kArquivoPadrao), 0, kPrazoPadrao};
  return LeParametros(caminho.valor());
}

Resultado<void> GravaConfiguracoes(const Parametros& parametros) {
  const auto caminho = CaminhoConfiguracoes();
  if (!caminho) {
    return Erro{u"Unable to write to " + std::u16string(kArquivoConfiguracoes) + u": " +
                caminho.erro().descricao};
  }
  return GravaParametros(caminho.valor(), parametros);
}

Resultado<void> SalvaCampos(std::u16string servidor, std::u16string local,
                            std::u16string_view nomeDoCampo) {
  // The fields left out here take their defaults, which never reach the file because
  // GravaParametros does not write them.
  return GravaConfiguracoes({std::move(servidor), std::move(local), ParteNome(nomeDoCampo)});
}

}  // namespace nucleo
