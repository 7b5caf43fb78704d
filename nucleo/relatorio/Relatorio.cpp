#include "nucleo/relatorio/Relatorio.h"

#include <optional>
#include <system_error>
#include <thread>

#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/relatorio/Escrita.h"
#include "nucleo/relatorio/LeituraDoLog.h"
#include "nucleo/relatorio/Log.h"
#include "nucleo/relatorio/PaginaDoRelatorio.h"
#include "nucleo/relatorio/TextosDoRelatorio.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Programa.h"
#include "plataforma/Relogio.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

// Text for a terminal: no control character from the log (an escape sequence could erase the
// alarm's line) but the line breaks and tabs of the report's own; each shown as U+FFFD.
std::string SemControles(std::string_view texto) {
  std::string limpo;
  limpo.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const auto c = static_cast<unsigned char>(texto[i]);
    const bool c1 = c == 0xC2 && i + 1 < texto.size() &&
                    static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(texto[i + 1]) <= 0x9F;
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c1) {
      limpo += "\xEF\xBF\xBD";
      if (c1) ++i;
    } else {
      limpo += static_cast<char>(c);
    }
  }
  return limpo;
}

// A workstation's row of the text.
void LinhaDoTexto(Escrita& escrita, const Frota::Estacao& e) {
  const ColunasDoLog c = e.Colunas();
  escrita.De(e.linha);
  escrita.Limpo(c.maquina) << "\t";
  escrita.Limpo(c.usuario) << "\t";
  escrita.Limpo(c.quando) << (e.semNoticias ? " (sem notícias)" : "")
                          << (e.relogioAdiantado ? " (relógio adiantado)\t" : "\t");
  escrita << NomeDa(e.situacao, e.foraDaVersao) << "\t";
  escrita.Limpo(c.versao) << "\t";
  escrita.Limpo(c.texto);
}

}  // namespace

bool EscreveTextoDoRelatorio(const Frota& frota, const DestinoDoTexto& destino) {
  Escrita escrita(destino);
  escrita << ResumoDaFrota(frota);
  escrita.FimDeLinha();
  // Someone who is not the administrator wrote on the share: said before anything else.
  if (const auto recusa = LeLinhaDoLog(frota.ultimaRecusa)) {
    escrita << TextoDoAlarme(frota, *recusa);
    escrita.FimDeLinha();
  }
  for (const auto& [classe, texto] : OutrasRecusas(frota)) {
    escrita << texto;
    escrita.FimDeLinha();
  }
  if (const auto publicacao = LeLinhaDoLog(frota.publicacao)) {
    escrita << TextoDaPublicacao(*publicacao);
    escrita.FimDeLinha();
  }
  escrita << "Estação\tUsuário\tQuando\tResultado\tVersão\tMensagem";
  escrita.FimDeLinha();
  return EscreveLinhas(escrita, frota.estacoes, LinhaDoTexto) && escrita.Esvazia();
}

int GeraRelatorio(const std::u16string& pagina) {
  const fs::path log = CaminhoDoLog();
  fs::path anterior = log;
  anterior += plataforma::CaminhoDeTexto(u".1");
  // The older part first: lines come in the order they were written.
  std::vector<fs::path> partes;
  for (const fs::path& parte : {anterior, log}) {
    if (!log.empty() && plataforma::ArquivoExiste(parte)) partes.push_back(parte);
  }
  const auto lida = LeLogDaFrota(partes);
  if (!lida) {
    plataforma::EscreveNaSaida(u"Não há log para o relatório em " +
                               plataforma::TextoDeCaminho(log) + u".");
    return kSaidaNadaFeito;
  }
  const Frota& frota = *lida;

  const std::vector<VersaoNoServidor> servidor = VersoesNoServidorDasConfiguracoes();
  const Parametros parametros = LeConfiguracoes();
  const OrigemDoRelatorio origem{parametros.Arquivo, parametros.Servidor,
                                 plataforma::TextoDeCaminho(log),
                                 plataforma::DeUtf8(TextoDaDataHora(plataforma::AgoraLocal()))};
  // The text and the page are made at once, each from the same table, which neither changes.
  const auto texto = [&] {
    [[maybe_unused]] const bool escreveu =
        EscreveTextoDoRelatorio(frota, [](std::string_view linhas) {
          plataforma::EscreveLinhasNaSaida(SemControles(linhas));
          return true;
        });
  };
  std::optional<std::thread> aoLado;
  try {
    aoLado.emplace(texto);
  } catch (const std::system_error&) {
    texto();
  }
  const fs::path destino = pagina.empty()
                               ? log.parent_path() / plataforma::CaminhoDeTexto(u"Atualizador.html")
                               : plataforma::CaminhoDeTexto(pagina);
  // Made again at every report: it is not waited onto the disk.
  const auto gravou = plataforma::SubstituiArquivo(
      destino,
      [&](const auto& escreve) {
        return EscrevePaginaDoRelatorio(frota, escreve, servidor, origem);
      },
      false);
  if (aoLado) aoLado->join();
  if (!gravou) {
    plataforma::EscreveNaSaida(u"Não foi possível gravar a página " +
                               plataforma::TextoDeCaminho(destino) + u": " + Motivo(gravou.erro()));
    return kSaidaFalhou;
  }
  plataforma::EscreveNaSaida(u"Página gravada em " + plataforma::TextoDeCaminho(destino) + u".");
  return kSaidaOk;
}

}  // namespace nucleo
