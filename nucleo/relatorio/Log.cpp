#include "nucleo/relatorio/Log.h"

#include <cstdio>

#include "nucleo/comum/Textos.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Perfil.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"
#include "plataforma/Trava.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

// A field of the log stays on its line and in its column, and carries no control character that a
// terminal showing the log would obey.
std::u16string Campo(std::u16string_view texto) {
  std::u16string campo(texto);
  for (char16_t& c : campo) {
    if (c == u'\t' || c == u'\n' || c == u'\r') {
      c = u' ';
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      c = u'\uFFFD';
    }
  }
  return campo;
}

// The closing text as the log keeps it: cut, on a character's boundary, where a line would grow
// past what the report reads.
std::string Texto(std::u16string_view texto) {
  std::string bytes = plataforma::ParaUtf8(Campo(texto));
  if (bytes.size() <= kTextoMaximoNoLog) return bytes;
  std::size_t fim = kTextoMaximoNoLog - 3;
  while (fim > 0 && (static_cast<unsigned char>(bytes[fim]) & 0xC0) == 0x80) --fim;
  bytes.resize(fim);
  return bytes + "\xE2\x80\xA6";
}

}  // namespace

fs::path CaminhoDoLog() {
  const auto configuracoes = CaminhoConfiguracoes();
  if (!configuracoes) return {};
  const fs::path aoLado = configuracoes.valor().parent_path();
  // Where Log= says: a directory users may write to, when the updater's own may not be.
  const std::u16string onde = plataforma::LePerfil(configuracoes.valor(), kSecao, kChaveLog, u"");
  if (onde.empty()) return aoLado / plataforma::CaminhoDeTexto(kArquivoLog);
  fs::path diretorio = plataforma::CaminhoDeTexto(onde);
  // A relative one is the settings' directory's, never the working directory's.
  if (diretorio.is_relative()) diretorio = aoLado / diretorio;
  return diretorio / plataforma::CaminhoDeTexto(kArquivoLog);
}

std::string LinhaDoLog(const plataforma::DataHora& quando, std::u16string_view maquina,
                       std::u16string_view usuario, int codigo, std::u16string_view texto,
                       std::u16string_view versao, std::u16string_view versaoServidor,
                       std::string_view causa) {
  return TextoDaDataHora(quando) + "\t" + plataforma::ParaUtf8(Campo(maquina)) + "\t" +
         plataforma::ParaUtf8(Campo(usuario)) + "\t" + std::to_string(codigo) + "\t" +
         Texto(texto) + "\t" + plataforma::ParaUtf8(Campo(versao)) + "\t" +
         plataforma::ParaUtf8(Campo(versaoServidor)) + "\t" +
         plataforma::ParaUtf8(Campo(plataforma::DeUtf8(causa))) + "\n";
}

std::optional<std::u16string> AcrescentaAoLog(const fs::path& log, int codigo,
                                              std::u16string_view texto, std::u16string_view versao,
                                              std::u16string_view versaoServidor,
                                              std::string_view causa) {
  if (log.empty()) return std::nullopt;
  fs::path anterior = log;
  anterior += plataforma::CaminhoDeTexto(u".1");
  const auto escreveu = plataforma::AcrescentaComRodizio(
      log,
      LinhaDoLog(plataforma::AgoraLocal(), plataforma::NomeDaMaquina(), plataforma::NomeDoUsuario(),
                 codigo, texto, versao, versaoServidor, causa),
      kLimiteLog, anterior);
  if (escreveu) return std::nullopt;
  return u"O log não pôde ser gravado em " + plataforma::TextoDeCaminho(log) + u": " +
         Motivo(escreveu.erro()) + u".";
}

std::optional<std::u16string> AnotaNoLog(int codigo, std::u16string_view texto,
                                         std::u16string_view versao,
                                         std::u16string_view versaoServidor,
                                         std::string_view causa) {
  return AcrescentaAoLog(CaminhoDoLog(), codigo, texto, versao, versaoServidor, causa);
}

}  // namespace nucleo
