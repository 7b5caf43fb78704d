#include "nucleo/relatorio/Frota.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>

#include "nucleo/comum/Causas.h"
#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Paralelo.h"

namespace nucleo {
namespace {

constexpr std::int64_t kSemNoticias = 7 * 24 * 3600;

Situacao SituacaoDe(const ColunasDoLog& linha) {
  const std::string_view c = CausaDa(linha);
  if (c == causa::kAtualizadoSemInicio) return Situacao::AtualizadoSemInicio;
  if (c == causa::kAtualSemInicio) return Situacao::JaAtualizadoSemInicio;
  if (linha.codigo == kSaidaOk) {
    return c == causa::kAtual ? Situacao::JaAtualizado : Situacao::Atualizado;
  }
  if (linha.codigo == kSaidaNadaFeito) return Situacao::NadaFeito;
  return Situacao::Falhou;
}

// Whatever needs a look first: failures (a start that failed among them), then refusals and
// those off the server's version.
int Grupo(const Frota::Estacao& e) {
  switch (e.situacao) {
    case Situacao::Falhou:
    case Situacao::AtualizadoSemInicio:
    case Situacao::JaAtualizadoSemInicio:
      return 0;
    case Situacao::NadaFeito:
      return 1;
    default:
      return e.foraDaVersao != 0 ? 1 : 2;
  }
}

// What a part of the rows adds up to, and the prefix its names share with the first row's.
struct Soma {
  std::map<std::pair<OrdemDaVersao, std::string_view>, std::size_t> porVersao;
  std::size_t falharam = 0;
  std::size_t foraDaVersao = 0;
  std::size_t relogioAdiantado = 0;
  std::size_t semNoticias = 0;
  std::size_t comum = 0;
};

// A row's place in the report's order: its group, its version, the eight bytes of its name after
// the prefix all share (as a number, the first byte highest: the bytes' order), and the row; the
// whole name only where those are alike.
struct Chave {
  int grupo;
  OrdemDaVersao ordem;
  std::uint64_t nome;
  std::size_t linha;
};

std::uint64_t OitoDepois(std::string_view maquina, std::size_t comum) {
  std::uint64_t valor = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t j = comum + i;
    valor = valor << 8 | (j < maquina.size() ? static_cast<unsigned char>(maquina[j]) : 0U);
  }
  return valor;
}

// Rows below this are not worth a thread each.
constexpr std::size_t kLinhasPorParte = 4096;

// Each row's situation and marks, a part of the rows at a time.
void Marca(std::span<Frota::Estacao> estacoes, std::string_view primeira,
           std::optional<std::int64_t> referencia, const OrdemDaVersao& doServidor, Soma& soma) {
  constexpr OrdemDaVersao kSemVersao{-1, -1, -1, -1};
  soma.comum = primeira.size();
  for (auto& e : estacoes) {
    const ColunasDoLog colunas = e.Colunas();
    e.situacao = SituacaoDe(colunas);
    e.ordem = OrdemDe(colunas.versao);
    const auto quando = Segundos(colunas.quando);
    e.semNoticias = referencia && quando && *referencia - *quando > kSemNoticias;
    // A run that ended well on another version than the server's is not fine: it did not take
    // the server's (a copy no version tells, or a server no version names, says nothing).
    const bool bem = e.situacao == Situacao::Atualizado || e.situacao == Situacao::JaAtualizado;
    if (bem && doServidor != kSemVersao && e.ordem != kSemVersao && e.ordem != doServidor) {
      e.foraDaVersao = e.ordem < doServidor ? -1 : 1;
    }
    ++soma.porVersao[{e.ordem, colunas.versao}];
    if (Grupo(e) == 0) ++soma.falharam;
    if (e.foraDaVersao != 0) ++soma.foraDaVersao;
    if (e.relogioAdiantado) ++soma.relogioAdiantado;
    if (e.semNoticias) ++soma.semNoticias;
    const std::string_view nome = e.Maquina();
    const std::size_t ate = std::min(soma.comum, nome.size());
    soma.comum = static_cast<std::size_t>(
        std::mismatch(primeira.begin(), primeira.begin() + static_cast<std::ptrdiff_t>(ate),
                      nome.begin())
            .first -
        primeira.begin());
  }
}

// The keys sorted in parts at once, then the sorted parts merged, pairs at once.
template <class Antes>
void OrdenaEmPartes(std::vector<Chave>& chaves, std::size_t partes, const Antes& antes) {
  const auto limite = [&](std::size_t k) {
    return chaves.begin() +
           static_cast<std::ptrdiff_t>(std::min(chaves.size(), k * chaves.size() / partes));
  };
  EmParalelo(partes, [&](std::size_t k) { std::sort(limite(k), limite(k + 1), antes); });
  for (std::size_t largura = 1; largura < partes; largura *= 2) {
    EmParalelo((partes + 2 * largura - 1) / (2 * largura), [&](std::size_t k) {
      const std::size_t de = 2 * largura * k;
      const std::size_t meio = std::min(partes, de + largura);
      const std::size_t ate = std::min(partes, de + 2 * largura);
      if (meio < ate) std::inplace_merge(limite(de), limite(meio), limite(ate), antes);
    });
  }
}

}  // namespace

void Classifica(Frota& frota, std::vector<Frota::Estacao> estacoes, std::string_view maisNova) {
  const std::size_t partes =
      std::clamp<std::size_t>(estacoes.size() / kLinhasPorParte, 1, LinhasDeTrabalho(4));
  const auto parte = [&](std::size_t k) {
    return std::span(estacoes).subspan(
        k * estacoes.size() / partes,
        (k + 1) * estacoes.size() / partes - k * estacoes.size() / partes);
  };
  const std::string_view primeira = estacoes.empty() ? std::string_view{} : estacoes[0].Maquina();
  const auto referencia = Segundos(maisNova);
  const OrdemDaVersao doServidor = OrdemDe(frota.versaoServidor);
  std::vector<Soma> somas(partes);
  EmParalelo(partes,
             [&](std::size_t k) { Marca(parte(k), primeira, referencia, doServidor, somas[k]); });
  Soma& soma = somas[0];
  for (std::size_t k = 1; k < partes; ++k) {
    for (const auto& [versao, n] : somas[k].porVersao) soma.porVersao[versao] += n;
    soma.falharam += somas[k].falharam;
    soma.foraDaVersao += somas[k].foraDaVersao;
    soma.relogioAdiantado += somas[k].relogioAdiantado;
    soma.semNoticias += somas[k].semNoticias;
    soma.comum = std::min(soma.comum, somas[k].comum);
  }
  frota.falharam = soma.falharam;
  frota.foraDaVersao = soma.foraDaVersao;
  frota.relogioAdiantado = soma.relogioAdiantado;
  frota.semNoticias = soma.semNoticias;
  for (auto i = soma.porVersao.rbegin(); i != soma.porVersao.rend(); ++i) {
    frota.porVersao.emplace_back(std::string(i->first.second), i->second);
  }

  std::vector<Chave> chaves(estacoes.size());
  EmParalelo(partes, [&](std::size_t k) {
    for (std::size_t i = k * estacoes.size() / partes; i < (k + 1) * estacoes.size() / partes;
         ++i) {
      chaves[i] = {Grupo(estacoes[i]), estacoes[i].ordem,
                   OitoDepois(estacoes[i].Maquina(), soma.comum), i};
    }
  });
  OrdenaEmPartes(chaves, partes, [&estacoes](const Chave& a, const Chave& b) {
    if (a.grupo != b.grupo) return a.grupo < b.grupo;
    if (a.ordem != b.ordem) return a.ordem < b.ordem;
    if (a.nome != b.nome) return a.nome < b.nome;
    return estacoes[a.linha].Maquina() < estacoes[b.linha].Maquina();
  });
  // Each row into its place, following the cycles of the order: no second table of rows.
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    if (chaves[i].linha == i) continue;
    Frota::Estacao primeiraDoCiclo = std::move(estacoes[i]);
    std::size_t j = i;
    while (chaves[j].linha != i) {
      const std::size_t de = chaves[j].linha;
      estacoes[j] = std::move(estacoes[de]);
      chaves[j].linha = j;
      j = de;
    }
    estacoes[j] = std::move(primeiraDoCiclo);
    chaves[j].linha = j;
  }
  frota.estacoes = std::move(estacoes);
}

}  // namespace nucleo
