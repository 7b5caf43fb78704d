#pragma once

// The fleet's table, as the log's reading leaves it (LogDaFrota.h), and what its rows say once
// classified: each workstation's situation, whether it is off the server's version or silent, the
// counts by version, and the order the report shows them in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/relatorio/ColunasDoLog.h"

namespace nucleo {

// What the newest line of a workstation says of it.
// An update that stands, or a program that was current, whose start then failed, is told apart.
enum class Situacao {
  Falhou,
  NadaFeito,
  Atualizado,
  JaAtualizado,
  AtualizadoSemInicio,
  JaAtualizadoSemInicio
};

struct Frota {
  struct Estacao {
    // Its newest line, whole.
    std::string linha;
    Situacao situacao = Situacao::Atualizado;
    // Its newest line is more than a week older than the log's newest.
    bool semNoticias = false;
    // An earlier line of it is dated more than an hour after its newest one: its clock was ahead.
    bool relogioAdiantado = false;
    // Its last run ended well on a version other than the server's (older or newer).
    int foraDaVersao = 0;
    OrdemDaVersao ordem{};
    // Where each column of `linha` begins, and where the last one would end (a line of five
    // columns has empty ones after its text), read once.
    std::array<std::uint16_t, 9> cortes{};
    int codigo = 0;

    std::string_view Coluna(std::size_t i) const {
      if (cortes[i + 1] <= cortes[i]) return {};
      return std::string_view(linha).substr(cortes[i], cortes[i + 1] - cortes[i] - 1u);
    }
    std::string_view Maquina() const { return Coluna(1); }
    ColunasDoLog Colunas() const {
      return {Coluna(0), Coluna(1), Coluna(2), codigo, Coluna(4), Coluna(5), Coluna(6), Coluna(7)};
    }
  };
  // In the order the page shows them: failed, then refused or off the server's version, then by
  // version (oldest first) and name.
  std::vector<Estacao> estacoes;
  // The last publication's line in the log's order; empty when the log has none.
  std::string publicacao;
  // The server's version: as the last publication in the log's order names it, or, in a log with
  // none, the last workstation's line that names it.
  std::string versaoServidor;
  // How many workstations have each version, the newest first (an empty version: none).
  std::vector<std::pair<std::string, std::size_t>> porVersao;
  std::size_t falharam = 0;
  std::size_t foraDaVersao = 0;
  std::size_t relogioAdiantado = 0;
  std::size_t semNoticias = 0;
  std::size_t ilegiveis = 0;
  // Since the last publication, in the log's order, over every line and not only each
  // workstation's newest: the runs refused for the signature of what the server held, by how many
  // workstations, and the last such line; the runs refused for an expired publication.
  std::size_t recusasPorAssinatura = 0;
  std::size_t estacoesQueRecusaram = 0;
  std::string ultimaRecusa;
  std::size_t recusasPorValidade = 0;
  // The refusals for the signature before the last publication: what it may have mended.
  std::size_t recusasAntes = 0;
};

// Classifies `estacoes` (each with its line and its clock's mark) into `frota`: their situations,
// marks and counts, in the report's order. `maisNova`: the newest date in the log, from which a
// workstation is silent.
void Classifica(Frota& frota, std::vector<Frota::Estacao> estacoes, std::string_view maisNova);

}  // namespace nucleo
