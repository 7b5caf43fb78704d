#pragma once

// What the report says, in the text and on the page alike: each situation's name and class, the
// summary, the alarm, the other refusals and the last publication in words; and the rows written
// a block at a time on several threads.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/relatorio/ColunasDoLog.h"
#include "nucleo/relatorio/Escrita.h"
#include "nucleo/relatorio/Frota.h"

namespace nucleo {

// How a row's situation reads ("Atualizado", "Versão anterior à do servidor", …), and its class on
// the page.
std::string_view NomeDa(Situacao situacao, int foraDaVersao = 0);
std::string_view ClasseDa(Situacao situacao, int foraDaVersao = 0);
// The summary, as its first line says it.
std::u16string ResumoDaFrota(const Frota& frota);
// The last publication's line, the alarm's (from the last refusal `r`), and the other refusals'
// lines, each with its class on the page.
std::u16string TextoDaPublicacao(const ColunasDoLog& p);
std::u16string TextoDoAlarme(const Frota& frota, const ColunasDoLog& r);
std::vector<std::pair<std::string_view, std::u16string>> OutrasRecusas(const Frota& frota);

// The rows, a block at a time: each round, one block for each thread, made at once by `linha`, then
// handed on in their order. At most a block for each thread is held.
inline constexpr std::size_t kLinhasPorBloco = 1024;
inline constexpr std::size_t kLinhasDaEscrita = 4;
bool EscreveLinhas(Escrita& escrita, const std::vector<Frota::Estacao>& estacoes,
                   void (*linha)(Escrita&, const Frota::Estacao&));

}  // namespace nucleo
