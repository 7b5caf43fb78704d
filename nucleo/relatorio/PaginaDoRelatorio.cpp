/*
 * Writes the fleet's report as one HTML page, its style inside it, to the destination the caller
 * gives. A single Escrita passes through the sections in page order: the head opens the document
 * and its body, then come the notices, the bars, the server's table and a row for each
 * workstation, and the entry point at the end closes what the head opened. Fixed markup goes in
 * with <<, while text taken from the log, the origin or the server's files goes through Html. The
 * sections only read the Frota, whose counts and lines are ready before the page begins.
 */
#include "nucleo/relatorio/PaginaDoRelatorio.h"

#include <algorithm>
#include <string>

#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Datas.h"
#include "nucleo/relatorio/ColunasDoLog.h"
#include "nucleo/relatorio/TextosDoRelatorio.h"
#include "plataforma/Texto.h"
#include "plataforma/Versao.h"

namespace nucleo {
namespace {

// The class names are those the functions below write into the rows and paragraphs, so a name
// changed on one side only loses its colour. The nth-child rule keeps the first five columns of a
// row on one line, which leaves the message, the sixth, to wrap. The print rule asks for the row
// colours on paper too.
constexpr const char* kEstilo = R"(
body { font: 14px/1.4 "DejaVu Sans", Tahoma, Arial, sans-serif; margin: 24px; color: #222; }
h1 { font-size: 20px; margin: 0 0 8px; }
.resumo { font-size: 16px; margin: 0 0 8px; }
.publicacao { color: #444; margin: 0 0 16px; }
.publicacao.falhou { color: #a40000; }
.origem { color: #666; margin: 0 0 8px; }
.recusas { color: #555; background: #eee; padding: 4px 10px; margin: 0 0 8px; }
.recusas.vencida { color: #5c4400; background: #fff3cd; }
.alarme { color: #fff; background: #a40000; padding: 6px 10px; font-weight: bold; margin: 0 0 16px; }
.barras { margin: 0 0 20px; max-width: 720px; }
.barra { display: flex; align-items: center; margin: 4px 0; }
.barra .rotulo { width: 110px; font-family: monospace; }
.barra .comprimento { height: 16px; background: #b0b0b0; margin-right: 8px; min-width: 2px; }
.barra.do-servidor .comprimento { background: #2e7d32; }
table { border-collapse: collapse; width: 100%; }
table.servidor { width: auto; margin: 0 0 20px; }
th, td { border: 1px solid #ccc; padding: 4px 8px; text-align: left; vertical-align: top; }
td:nth-child(-n+5) { white-space: nowrap; }
th { background: #eee; }
tr.falhou td { background: #fde0e0; }
tr.nada-feito td { background: #fff3cd; }
tr.atualizado td { background: #e3f4e3; }
tr.ja-atualizado td { background: #f6fbf6; }
tr.fora-da-versao td { background: #ffe3c2; }
tr.sem-noticias td.quando, tr.relogio-adiantado td.quando { color: #a40000; font-weight: bold; }
@media print { body { margin: 0; } tr td { -webkit-print-color-adjust: exact; print-color-adjust: exact; } }
)";

// A workstation's row of the page's table.
void LinhaDaPagina(Escrita& escrita, const Frota::Estacao& e) {
  const ColunasDoLog c = e.Colunas();
  escrita.De(e.linha);
  // The situation gives the first class, and the two marks are added independently, each with its
  // leading space: a row may carry both. They are also put in words beside the date, so the row
  // can be read without its colours.
  escrita << "<tr class=\"" << ClasseDa(e.situacao, e.foraDaVersao)
          << (e.semNoticias ? " sem-noticias" : "")
          << (e.relogioAdiantado ? " relogio-adiantado" : "") << "\"><td>";
  escrita.Html(c.maquina) << "</td><td>";
  escrita.Html(c.usuario) << "</td><td class=\"quando\">";
  escrita.Html(c.quando) << (e.semNoticias ? " (sem notícias)" : "")
                         << (e.relogioAdiantado ? " (relógio adiantado)" : "") << "</td><td>"
                         << NomeDa(e.situacao, e.foraDaVersao) << "</td><td>";
  escrita.Html(c.versao) << "</td><td>";
  escrita.Html(c.texto) << "</td></tr>";
}

// The head of the page: its title (the program's), where it comes from, and the summary.
void Cabecalho(Escrita& escrita, const Frota& frota, const OrigemDoRelatorio& origem) {
  std::u16string titulo = u"Estações e versões";
  if (!origem.programa.empty()) titulo += u" do " + origem.programa;
  escrita << "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<title>";
  escrita.Html(titulo) << "</title>\n<style>" << kEstilo << "</style>\n</head>\n<body>\n<h1>";
  escrita.Html(titulo) << "</h1>\n<p class=\"origem\">";
  // Each part is left out when it is empty; with none of them the paragraph is still written, with
  // no text.
  std::u16string de;
  if (!origem.servidor.empty()) de += u"Servidor: " + origem.servidor + u". ";
  if (!origem.log.empty()) de += u"Log: " + origem.log + u". ";
  if (!origem.quando.empty()) de += u"Relatório feito em " + origem.quando + u".";
  escrita.Html(de) << "</p>\n<p class=\"resumo\">";
  escrita.Html(ResumoDaFrota(frota)) << "</p>";
  escrita.FimDeLinha();
}

// The alarm, the other refusals and the last publication, each a paragraph where there is one.
void Avisos(Escrita& escrita, const Frota& frota) {
  // The reader forgets the last refusal when a later publication did something, so the alarm
  // speaks only of refusals after that one.
  if (const auto recusa = LeLinhaDoLog(frota.ultimaRecusa)) {
    escrita << "<p class=\"alarme\">";
    escrita.Html(TextoDoAlarme(frota, *recusa)) << "</p>";
    escrita.FimDeLinha();
  }
  for (const auto& [classe, texto] : OutrasRecusas(frota)) {
    escrita << "<p class=\"recusas " << classe << "\">";
    escrita.Html(texto) << "</p>";
    escrita.FimDeLinha();
  }
  // A publication that ended with kSaidaNadaFeito is not kept by the reader: one shown here in red
  // failed in some other way.
  if (const auto publicacao = LeLinhaDoLog(frota.publicacao)) {
    escrita << "<p class=\"publicacao" << (publicacao->codigo != kSaidaOk ? " falhou" : "")
            << "\">";
    escrita.Html(TextoDaPublicacao(*publicacao)) << "</p>";
    escrita.FimDeLinha();
  }
}

// One bar per version, its length the number of workstations on it.
void Barras(Escrita& escrita, const Frota& frota) {
  // Starting at 1 keeps the width's division from ever being by zero.
  std::size_t maior = 1;
  for (const auto& [versao, n] : frota.porVersao) maior = std::max(maior, n);
  escrita << "<div class=\"barras\">";
  escrita.FimDeLinha();
  for (const auto& [versao, n] : frota.porVersao) {
    // Without the test for empty, an unknown server version would equal the workstations' missing
    // version, and their bar would be painted as the server's.
    const bool doServidor = !versao.empty() && versao == frota.versaoServidor;
    escrita << "<div class=\"barra" << (doServidor ? " do-servidor" : "")
            << "\"><span class=\"rotulo\">";
    if (versao.empty()) {
      escrita << "sem versão";
    } else {
      escrita.Html(versao);
    }
    // Multiplied before dividing, since these are integers: with 40 as the largest count, 10
    // workstations give 10 * 480 / 40 = 120 pixels. One among 1000 gives 0, and the style's
    // min-width still shows a sliver.
    escrita << "</span><span class=\"comprimento\" style=\"width:"
            << std::to_string(n * 480 / maior) << "px\"></span><span class=\"n\">"
            << std::to_string(n) << "</span></div>";
    escrita.FimDeLinha();
  }
  escrita << "</div>";
  escrita.FimDeLinha();
}

// What the server holds: the published file and its backups, newest first.
void TabelaDoServidor(Escrita& escrita, const std::vector<VersaoNoServidor>& servidor) {
  if (!servidor.empty()) {
    escrita << "<table class=\"servidor\">\n<thead><tr><th>No servidor</th><th>Versão</th>"
               "<th>Data</th><th>Tamanho</th><th>Resumo</th><th>Arquivo</th></tr></thead>\n"
               "<tbody>";
    escrita.FimDeLinha();
    for (const auto& v : servidor) {
      // A failed check comes before being published: a published file that does not match is red,
      // not green. A backup with neither problem gets an empty class.
      escrita << "<tr class=\""
              << (v.conferencia == Conferencia::NaoConfere || v.conferencia == Conferencia::Ilegivel
                      ? "falhou"
                  : v.publicada ? "atualizado"
                                : "")
              << "\"><td>" << (v.publicada ? "publicada" : "backup") << "</td><td>";
      if (v.versao) {
        escrita.Html(plataforma::TextoDaVersao(*v.versao));
      } else {
        escrita << "sem versão";
      }
      escrita << "</td><td>";
      escrita.Html(DataDoArquivo(v.modificado)) << "</td><td>";
      escrita.Html(TamanhoEmBytes(v.tamanho)) << "</td><td>";
      escrita.Html(TextoDaConferencia(v.conferencia, v.motivo)) << "</td><td>";
      escrita.Html(v.nome) << "</td></tr>";
      escrita.FimDeLinha();
    }
    escrita << "</tbody>\n</table>";
    escrita.FimDeLinha();
  }
}

}  // namespace

// False comes from the rows or from the last Esvazia. When the rows fail, the closing tags are not
// written, so what the destination already took is a page cut short.
bool EscrevePaginaDoRelatorio(const Frota& frota, const DestinoDoTexto& destino,
                              const std::vector<VersaoNoServidor>& servidor,
                              const OrigemDoRelatorio& origem) {
  Escrita escrita(destino);
  Cabecalho(escrita, frota, origem);
  Avisos(escrita, frota);
  Barras(escrita, frota);
  TabelaDoServidor(escrita, servidor);
  // These six headings follow the order of the cells in LinhaDaPagina: a column added or moved
  // must change in both.
  escrita << "<table>\n<thead><tr><th>Estação</th><th>Usuário</th><th>Quando</th>"
             "<th>Resultado</th><th>Versão</th><th>Mensagem</th></tr></thead>\n<tbody>";
  escrita.FimDeLinha();
  if (!EscreveLinhas(escrita, frota.estacoes, LinhaDaPagina)) return false;
  escrita << "</tbody>\n</table>\n</body>\n</html>";
  escrita.FimDeLinha();
  return escrita.Esvazia();
}

}  // namespace nucleo
