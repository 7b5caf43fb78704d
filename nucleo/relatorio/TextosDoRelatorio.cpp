/*
 * Turns the fleet's counts and log lines into the Portuguese sentences of the report, and writes
 * its rows in blocks made on several threads. The sentence builders only read what they are given
 * and return new UTF-16 text. Log fields go into those sentences converted but neither escaped nor
 * stripped, so whoever outputs them must do that. EscreveLinhas takes the row's format as a
 * function and keeps the order of the stations whatever the number of threads.
 */
#include "nucleo/relatorio/TextosDoRelatorio.h"

#include <algorithm>

#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Paralelo.h"
#include "nucleo/comum/Textos.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

std::u16string U(std::string_view bytes) { return plataforma::DeUtf8(bytes); }

// Only 1 takes the singular, so 0 reads as a plural ("0 estações").
std::u16string Contagem(std::size_t n, std::u16string_view um, std::u16string_view varios) {
  return Numero(n) + u" " + std::u16string(n == 1 ? um : varios);
}

}  // namespace

// A version other than the server's wins over the situation: Falhou with -1 reads "Versão anterior
// à do servidor", not "Falhou". Only the sign counts.
std::string_view NomeDa(Situacao situacao, int foraDaVersao) {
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

// Coarser than NomeDa: both directions of a wrong version share one class, and a program that did
// not start shares the class of a failure.
std::string_view ClasseDa(Situacao situacao, int foraDaVersao) {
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

// With a version it reads "Última publicação: versão 2.1, em …"; with none, "Última publicação em
// …". An exit code other than kSaidaOk adds "(falhou)".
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
  // A count of zero adds no line, so the result may be empty.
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

std::u16string ResumoDaFrota(const Frota& frota) {
  std::u16string texto = Contagem(frota.estacoes.size(), u"estação", u"estações");
  bool primeiro = true;
  std::size_t semVersao = 0;
  for (const auto& [versao, n] : frota.porVersao) {
    // Stations without a version are held back, so that they close the list wherever the empty key
    // comes in the map's order.
    if (versao.empty()) {
      semVersao = n;
      continue;
    }
    texto += primeiro ? u": " : u", ";
    texto += Numero(n) + (primeiro ? u" na versão " : u" na ") + U(versao);
    if (versao == frota.versaoServidor) texto += u" (a do servidor)";
    primeiro = false;
  }
  // `primeiro` still true means that no version was listed, so the colon goes here: "2 estações: 2
  // sem versão".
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

bool EscreveLinhas(Escrita& escrita, const std::vector<Frota::Estacao>& estacoes,
                   void (*linha)(Escrita&, const Frota::Estacao&)) {
  // One thread for each block, rounded up, within the limit: 2500 rows need 3. With no rows it
  // stays at 1 and the loop below does not run.
  const std::size_t linhas =
      std::min(LinhasDeTrabalho(kLinhasDaEscrita),
               std::max<std::size_t>(1, (estacoes.size() + kLinhasPorBloco - 1) / kLinhasPorBloco));
  std::vector<std::string> blocos(linhas);
  // With 4 threads a round covers 4096 rows. Of 5000 rows, the second round gives 4096 to 4999 to
  // the first thread, and the others, clamped to the end, make empty blocks.
  for (std::size_t rodada = 0; rodada < estacoes.size(); rodada += kLinhasPorBloco * linhas) {
    EmParalelo(linhas, [&](std::size_t k) {
      // Each thread writes to its own block only, so no lock is needed; `escrita` is touched only
      // between rounds.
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
      // Hands on what `parte` still holds; without it the block would lose its last rows.
      parte.Esvazia();
    });
    // Relies on EmParalelo coming back only when every block is done. A destination that refuses a
    // block ends the writing, and no later round is made.
    for (const std::string& bloco : blocos) {
      if (!escrita.Passa(bloco)) return false;
    }
  }
  return true;
}

}  // namespace nucleo
