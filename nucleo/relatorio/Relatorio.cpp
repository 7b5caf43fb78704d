#include "nucleo/relatorio/Relatorio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Paralelo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/relatorio/Escrita.h"
#include "nucleo/relatorio/LeituraDoLog.h"
#include "nucleo/relatorio/Log.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Programa.h"
#include "plataforma/Relogio.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

std::u16string U(std::string_view bytes) { return plataforma::DeUtf8(bytes); }

std::u16string Contagem(std::size_t n, std::u16string_view um, std::u16string_view varios) {
  return Numero(n) + u" " + std::u16string(n == 1 ? um : varios);
}

std::string_view NomeDa(Situacao situacao, int foraDaVersao = 0) {
  if (foraDaVersao < 0) return "Versão anterior à do servidor";
  if (foraDaVersao > 0) return "Versão posterior à do servidor";
  switch (situacao) {
    case Situacao::Atualizado:
      return "Atualizado";
    case Situacao::JaAtualizado:
      return "Já atualizado";
    case Situacao::Falhou:
      return "Falhou";
    case Situacao::NadaFeito:
      return "Nada feito";
    case Situacao::AtualizadoSemInicio:
      return "Atualizado, não iniciou";
    case Situacao::JaAtualizadoSemInicio:
      return "Já atualizado, não iniciou";
  }
  return "";
}

std::string_view ClasseDa(Situacao situacao, int foraDaVersao = 0) {
  if (foraDaVersao != 0) return "fora-da-versao";
  switch (situacao) {
    case Situacao::Atualizado:
      return "atualizado";
    case Situacao::JaAtualizado:
      return "ja-atualizado";
    case Situacao::Falhou:
      return "falhou";
    case Situacao::NadaFeito:
      return "nada-feito";
    case Situacao::AtualizadoSemInicio:
    case Situacao::JaAtualizadoSemInicio:
      return "falhou";
  }
  return "";
}

std::u16string TextoDaPublicacao(const ColunasDoLog& p) {
  std::u16string texto = u"Última publicação";
  if (!p.versao.empty()) texto += u": versão " + U(p.versao) + u",";
  texto += u" em " + U(p.quando) + u", de " + U(p.maquina) + u" por " + U(p.usuario);
  if (p.codigo != kSaidaOk) texto += u" (falhou)";
  return texto + u": " + U(p.texto);
}

// "N recusas por assinatura, de M estações; a última em DATA, em ESTAÇÃO: texto".
std::u16string TextoDoAlarme(const Frota& frota, const ColunasDoLog& r) {
  return Contagem(frota.recusasPorAssinatura, u"recusa por assinatura", u"recusas por assinatura") +
         u", de " + Contagem(frota.estacoesQueRecusaram, u"estação", u"estações") +
         u"; a última em " + U(r.quando) + u", em " + U(r.maquina) + u": " + U(r.texto);
}

// The refusals that are no writer's alarm: those before the last publication, which it may have
// mended, and those for a publication past its validity, which is the administrator's to renew.
std::vector<std::pair<std::string_view, std::u16string>> OutrasRecusas(const Frota& frota) {
  std::vector<std::pair<std::string_view, std::u16string>> linhas;
  if (frota.recusasPorValidade > 0) {
    linhas.emplace_back("vencida",
                        Contagem(frota.recusasPorValidade, u"recusa por publicação vencida",
                                 u"recusas por publicação vencida") +
                            u": renove a assinatura com /publicar … /assinar.");
  }
  if (frota.recusasAntes > 0) {
    linhas.emplace_back(
        "antes", Contagem(frota.recusasAntes, u"recusa por assinatura", u"recusas por assinatura") +
                     u" antes da última publicação.");
  }
  return linhas;
}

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

// A workstation's row of the page's table.
void LinhaDaPagina(Escrita& escrita, const Frota::Estacao& e) {
  const ColunasDoLog c = e.Colunas();
  escrita.De(e.linha);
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

// Rows a block at a time: each round, one block for each thread, made at once, then handed on in
// their order. At most a block for each thread is held.
constexpr std::size_t kLinhasPorBloco = 1024;
constexpr std::size_t kLinhasDaEscrita = 4;

bool EscreveLinhas(Escrita& escrita, const std::vector<Frota::Estacao>& estacoes,
                   void (*linha)(Escrita&, const Frota::Estacao&)) {
  const std::size_t linhas =
      std::min(LinhasDeTrabalho(kLinhasDaEscrita),
               std::max<std::size_t>(1, (estacoes.size() + kLinhasPorBloco - 1) / kLinhasPorBloco));
  std::vector<std::string> blocos(linhas);
  for (std::size_t rodada = 0; rodada < estacoes.size(); rodada += kLinhasPorBloco * linhas) {
    EmParalelo(linhas, [&](std::size_t k) {
      std::string& bloco = blocos[k];
      bloco.clear();
      const DestinoDoTexto junta = [&bloco](std::string_view feito) {
        bloco.append(feito);
        return true;
      };
      Escrita parte(junta);
      const std::size_t de = std::min(estacoes.size(), rodada + k * kLinhasPorBloco);
      const std::size_t ate = std::min(estacoes.size(), de + kLinhasPorBloco);
      for (std::size_t i = de; i < ate; ++i) {
        linha(parte, estacoes[i]);
        parte.FimDeLinha();
      }
      parte.Esvazia();
    });
    for (const std::string& bloco : blocos) {
      if (!escrita.Passa(bloco)) return false;
    }
  }
  return true;
}

}  // namespace

std::u16string ResumoDaFrota(const Frota& frota) {
  std::u16string texto = Contagem(frota.estacoes.size(), u"estação", u"estações");
  bool primeiro = true;
  std::size_t semVersao = 0;
  for (const auto& [versao, n] : frota.porVersao) {
    if (versao.empty()) {
      semVersao = n;
      continue;
    }
    texto += primeiro ? u": " : u", ";
    texto += Numero(n) + (primeiro ? u" na versão " : u" na ") + U(versao);
    if (versao == frota.versaoServidor) texto += u" (a do servidor)";
    primeiro = false;
  }
  if (semVersao > 0) texto += (primeiro ? u": " : u", ") + Numero(semVersao) + u" sem versão";
  if (frota.falharam > 0) {
    texto += u"; " + Contagem(frota.falharam, u"falhou", u"falharam") + u" na última execução";
  }
  if (frota.foraDaVersao > 0)
    texto += u"; " + Numero(frota.foraDaVersao) + u" fora da versão do servidor";
  if (frota.relogioAdiantado > 0) {
    texto += u"; " + Numero(frota.relogioAdiantado) + u" com o relógio adiantado";
  }
  if (frota.semNoticias > 0) {
    texto += u"; " + Numero(frota.semNoticias) + u" sem notícias há mais de 7 dias";
  }
  if (frota.ilegiveis > 0) {
    texto += u"; " + Contagem(frota.ilegiveis, u"linha ilegível", u"linhas ilegíveis");
  }
  return texto + u".";
}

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

bool EscrevePaginaDoRelatorio(const Frota& frota, const DestinoDoTexto& destino,
                              const std::vector<VersaoNoServidor>& servidor,
                              const OrigemDoRelatorio& origem) {
  Escrita escrita(destino);
  std::u16string titulo = u"Estações e versões";
  if (!origem.programa.empty()) titulo += u" do " + origem.programa;
  escrita << "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<title>";
  escrita.Html(titulo) << "</title>\n<style>" << kEstilo << "</style>\n</head>\n<body>\n<h1>";
  escrita.Html(titulo) << "</h1>\n<p class=\"origem\">";
  std::u16string de;
  if (!origem.servidor.empty()) de += u"Servidor: " + origem.servidor + u". ";
  if (!origem.log.empty()) de += u"Log: " + origem.log + u". ";
  if (!origem.quando.empty()) de += u"Relatório feito em " + origem.quando + u".";
  escrita.Html(de) << "</p>\n<p class=\"resumo\">";
  escrita.Html(ResumoDaFrota(frota)) << "</p>";
  escrita.FimDeLinha();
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
  if (const auto publicacao = LeLinhaDoLog(frota.publicacao)) {
    escrita << "<p class=\"publicacao" << (publicacao->codigo != kSaidaOk ? " falhou" : "")
            << "\">";
    escrita.Html(TextoDaPublicacao(*publicacao)) << "</p>";
    escrita.FimDeLinha();
  }
  // One bar per version, its length the number of workstations on it.
  std::size_t maior = 1;
  for (const auto& [versao, n] : frota.porVersao) maior = std::max(maior, n);
  escrita << "<div class=\"barras\">";
  escrita.FimDeLinha();
  for (const auto& [versao, n] : frota.porVersao) {
    const bool doServidor = !versao.empty() && versao == frota.versaoServidor;
    escrita << "<div class=\"barra" << (doServidor ? " do-servidor" : "")
            << "\"><span class=\"rotulo\">";
    if (versao.empty()) {
      escrita << "sem versão";
    } else {
      escrita.Html(versao);
    }
    escrita << "</span><span class=\"comprimento\" style=\"width:"
            << std::to_string(n * 480 / maior) << "px\"></span><span class=\"n\">"
            << std::to_string(n) << "</span></div>";
    escrita.FimDeLinha();
  }
  escrita << "</div>";
  escrita.FimDeLinha();
  // What the server holds: the published file and its backups, newest first.
  if (!servidor.empty()) {
    escrita << "<table class=\"servidor\">\n<thead><tr><th>No servidor</th><th>Versão</th>"
               "<th>Data</th><th>Tamanho</th><th>Resumo</th><th>Arquivo</th></tr></thead>\n"
               "<tbody>";
    escrita.FimDeLinha();
    for (const auto& v : servidor) {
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
  escrita << "<table>\n<thead><tr><th>Estação</th><th>Usuário</th><th>Quando</th>"
             "<th>Resultado</th><th>Versão</th><th>Mensagem</th></tr></thead>\n<tbody>";
  escrita.FimDeLinha();
  if (!EscreveLinhas(escrita, frota.estacoes, LinhaDaPagina)) return false;
  escrita << "</tbody>\n</table>\n</body>\n</html>";
  escrita.FimDeLinha();
  return escrita.Esvazia();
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
