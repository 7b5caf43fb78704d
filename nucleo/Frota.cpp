#include "Frota.h"

#include <algorithm>
#include <map>
#include <optional>

#include "Causas.h"
#include "LinhaDeComando.h"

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

}  // namespace

void Classifica(Frota& frota, std::vector<Frota::Estacao> estacoes, std::string_view maisNova) {
  const auto referencia = Segundos(maisNova);
  const OrdemDaVersao doServidor = OrdemDe(frota.versaoServidor);
  constexpr OrdemDaVersao kSemVersao{-1, -1, -1, -1};
  std::map<std::pair<OrdemDaVersao, std::string_view>, std::size_t> porVersao;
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
    ++porVersao[{e.ordem, colunas.versao}];
    if (Grupo(e) == 0) ++frota.falharam;
    if (e.foraDaVersao != 0) ++frota.foraDaVersao;
    if (e.relogioAdiantado) ++frota.relogioAdiantado;
    if (e.semNoticias) ++frota.semNoticias;
  }
  for (auto i = porVersao.rbegin(); i != porVersao.rend(); ++i) {
    frota.porVersao.emplace_back(std::string(i->first.second), i->second);
  }
  std::sort(estacoes.begin(), estacoes.end(), [](const Frota::Estacao& a, const Frota::Estacao& b) {
    const auto ga = Grupo(a), gb = Grupo(b);
    if (ga != gb) return ga < gb;
    if (a.ordem != b.ordem) return a.ordem < b.ordem;
    return a.Maquina() < b.Maquina();
  });
  frota.estacoes = std::move(estacoes);
}

}  // namespace nucleo
