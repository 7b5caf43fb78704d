#include "Relatorio.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include "Arquivos.h"
#include "LinhaDeComando.h"
#include "Log.h"
#include "Programa.h"
#include "Texto.h"
#include "Textos.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSemNoticias = 7 * 24 * 3600;
constexpr std::u16string_view kAtualizado = u"Atualizado";
constexpr std::u16string_view kJaAtualizado = u"Já atualizado";
constexpr std::u16string_view kFalhou = u"Falhou";
constexpr std::u16string_view kNadaFeito = u"Nada feito";

bool Digitos(std::string_view texto) {
  return !texto.empty() &&
         std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD HH:MM:SS" as seconds since 1970, or nothing for anything else.
std::optional<std::int64_t> Segundos(std::string_view q) {
  if (q.size() != 19 || q[4] != '-' || q[7] != '-' || q[10] != ' ' || q[13] != ':' ||
      q[16] != ':') {
    return std::nullopt;
  }
  const auto numero = [&](std::size_t inicio, std::size_t n) -> std::optional<std::int64_t> {
    const std::string_view parte = q.substr(inicio, n);
    if (!Digitos(parte)) return std::nullopt;
    std::int64_t v = 0;
    for (const char c : parte) v = v * 10 + (c - '0');
    return v;
  };
  const auto ano = numero(0, 4), mes = numero(5, 2), dia = numero(8, 2);
  const auto hora = numero(11, 2), minuto = numero(14, 2), segundo = numero(17, 2);
  if (!ano || !mes || !dia || !hora || !minuto || !segundo || *mes < 1 || *mes > 12 || *dia < 1 ||
      *dia > 31 || *hora > 23 || *minuto > 59 || *segundo > 60) {
    return std::nullopt;
  }
  // Days from the civil date (proleptic Gregorian).
  const std::int64_t a = *ano - (*mes <= 2 ? 1 : 0);
  const std::int64_t era = a / 400;
  const std::int64_t anoDaEra = a - era * 400;
  const std::int64_t diaDoAno = (153 * (*mes + (*mes > 2 ? -3 : 9)) + 2) / 5 + *dia - 1;
  const std::int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
  const std::int64_t dias = era * 146097 + diaDaEra - 719468;
  return dias * 86400 + *hora * 3600 + *minuto * 60 + *segundo;
}

// A version "a.b.c.d" in order of its numbers; text that is no version sorts first.
std::array<long, 4> Ordem(std::string_view versao) {
  std::array<long, 4> partes{-1, -1, -1, -1};
  std::size_t i = 0;
  for (long& parte : partes) {
    const std::size_t fim = std::min(versao.find('.', i), versao.size());
    const std::string_view numero =
        versao.substr(std::min(i, versao.size()), fim - std::min(i, versao.size()));
    if (!Digitos(numero) || numero.size() > 5) return {-1, -1, -1, -1};
    parte = std::stol(std::string(numero));
    i = fim + 1;
  }
  return partes;
}

std::u16string Resultado(const LinhaDoLogLida& linha) {
  if (linha.codigo == kSaidaOk) {
    return std::u16string(
        linha.texto.find(" já está atualizado") != std::string::npos ? kJaAtualizado : kAtualizado);
  }
  if (linha.codigo == kSaidaNadaFeito) return std::u16string(kNadaFeito);
  return std::u16string(kFalhou);
}

int Grupo(const std::u16string& resultado) {
  if (resultado == kFalhou) return 0;
  if (resultado == kNadaFeito) return 1;
  return 2;
}

std::u16string U(std::string_view bytes) { return plataforma::DeUtf8(bytes); }

std::u16string Contagem(std::size_t n, std::u16string_view um, std::u16string_view varios) {
  return Numero(n) + u" " + std::u16string(n == 1 ? um : varios);
}

std::u16string Resumo(const Relatorio& r) {
  std::map<std::array<long, 4>, std::pair<std::string, std::size_t>> porVersao;
  std::size_t semVersao = 0;
  std::size_t falharam = 0;
  std::size_t quietas = 0;
  for (const auto& e : r.estacoes) {
    if (e.linha.versao.empty()) {
      ++semVersao;
    } else {
      auto& grupo = porVersao[Ordem(e.linha.versao)];
      grupo.first = e.linha.versao;
      ++grupo.second;
    }
    if (e.resultado == kFalhou) ++falharam;
    if (e.semNoticias) ++quietas;
  }
  std::u16string texto = Contagem(r.estacoes.size(), u"estação", u"estações");
  bool primeiro = true;
  for (auto i = porVersao.rbegin(); i != porVersao.rend(); ++i) {
    texto += primeiro ? u": " : u", ";
    texto += Numero(i->second.second) + (primeiro ? u" na versão " : u" na ") + U(i->second.first);
    if (i->second.first == r.versaoServidor) texto += u" (a do servidor)";
    primeiro = false;
  }
  if (semVersao > 0) texto += (primeiro ? u": " : u", ") + Numero(semVersao) + u" sem versão";
  if (falharam > 0) {
    texto += u"; " + Contagem(falharam, u"falhou", u"falharam") + u" na última execução";
  }
  if (quietas > 0) texto += u"; " + Numero(quietas) + u" sem notícias há mais de 7 dias";
  if (r.ilegiveis > 0)
    texto += u"; " + Contagem(r.ilegiveis, u"linha ilegível", u"linhas ilegíveis");
  return texto + u".";
}

std::u16string TextoDaPublicacao(const LinhaDoLogLida& p) {
  std::u16string texto = u"Última publicação";
  if (!p.versao.empty()) texto += u": versão " + U(p.versao) + u",";
  texto += u" em " + U(p.quando) + u", de " + U(p.maquina) + u" por " + U(p.usuario);
  if (p.codigo != kSaidaOk) texto += u" (falhou)";
  return texto + u": " + U(p.texto);
}

// Text for the page: &, <, >, " and ' escaped; whatever was not UTF-8 is U+FFFD already.
std::string Html(std::u16string_view texto) {
  std::string saida;
  for (const char c : plataforma::ParaUtf8(texto)) {
    switch (c) {
      case '&':
        saida += "&amp;";
        break;
      case '<':
        saida += "&lt;";
        break;
      case '>':
        saida += "&gt;";
        break;
      case '"':
        saida += "&quot;";
        break;
      case '\'':
        saida += "&#39;";
        break;
      default:
        saida += c;
    }
  }
  return saida;
}
std::string Html(std::string_view bytes) { return Html(U(bytes)); }

std::string Classe(const Relatorio::Estacao& e) {
  std::string classe = e.resultado == kFalhou         ? "falhou"
                       : e.resultado == kNadaFeito    ? "nada-feito"
                       : e.resultado == kJaAtualizado ? "ja-atualizado"
                                                      : "atualizado";
  if (e.semNoticias) classe += " sem-noticias";
  return classe;
}

constexpr const char* kEstilo = R"(
body { font: 14px/1.4 "DejaVu Sans", Tahoma, Arial, sans-serif; margin: 24px; color: #222; }
h1 { font-size: 20px; margin: 0 0 8px; }
.resumo { font-size: 16px; margin: 0 0 8px; }
.publicacao { color: #444; margin: 0 0 16px; }
.publicacao.falhou { color: #a40000; }
.barras { margin: 0 0 20px; max-width: 720px; }
.barra { display: flex; align-items: center; margin: 4px 0; }
.barra .rotulo { width: 110px; font-family: monospace; }
.barra .comprimento { height: 16px; background: #b0b0b0; margin-right: 8px; min-width: 2px; }
.barra.do-servidor .comprimento { background: #2e7d32; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #ccc; padding: 4px 8px; text-align: left; vertical-align: top; }
th { background: #eee; }
tr.falhou td { background: #fde0e0; }
tr.nada-feito td { background: #fff3cd; }
tr.atualizado td { background: #e3f4e3; }
tr.ja-atualizado td { background: #f6fbf6; }
tr.sem-noticias td.quando { color: #a40000; font-weight: bold; }
@media print { body { margin: 0; } tr td { -webkit-print-color-adjust: exact; print-color-adjust: exact; } }
)";

}  // namespace

std::optional<LinhaDoLogLida> LeLinhaDoLog(std::string_view linha) {
  if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
  std::array<std::string_view, 8> colunas;
  std::size_t n = 0;
  std::size_t inicio = 0;
  for (;;) {
    const std::size_t tab = linha.find('\t', inicio);
    if (n == colunas.size()) return std::nullopt;
    colunas[n++] = linha.substr(inicio, tab == std::string_view::npos ? tab : tab - inicio);
    if (tab == std::string_view::npos) break;
    inicio = tab + 1;
  }
  if ((n != 5 && n != 7) || !Segundos(colunas[0]) || !Digitos(colunas[3]) ||
      colunas[3].size() > 9 || colunas[1].empty()) {
    return std::nullopt;
  }
  LinhaDoLogLida lida{std::string(colunas[0]),
                      std::string(colunas[1]),
                      std::string(colunas[2]),
                      std::stoi(std::string(colunas[3])),
                      std::string(colunas[4]),
                      {},
                      {}};
  if (n == 7) {
    lida.versao = colunas[5];
    lida.versaoServidor = colunas[6];
  }
  return lida;
}

bool EhPublicacao(std::string_view texto) { return texto.starts_with("Publicação do "); }

void LeitorDoRelatorio::Pedaco(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t fim = bytes.find('\n');
    if (fim == std::string_view::npos) {
      resto_.append(bytes);
      return;
    }
    if (resto_.empty()) {
      Linha(bytes.substr(0, fim));
    } else {
      resto_.append(bytes.substr(0, fim));
      Linha(resto_);
      resto_.clear();
    }
    bytes.remove_prefix(fim + 1);
  }
}

void LeitorDoRelatorio::Linha(std::string_view texto) {
  if (texto.empty() || texto == "\r") return;
  auto lida = LeLinhaDoLog(texto);
  if (!lida) {
    ++ilegiveis_;
    return;
  }
  if (lida->quando >= maisNova_) maisNova_ = lida->quando;
  if (!lida->versaoServidor.empty() && lida->quando >= quandoServidor_) {
    quandoServidor_ = lida->quando;
    versaoServidor_ = lida->versaoServidor;
  }
  if (EhPublicacao(lida->texto)) {
    if (!publicacao_ || lida->quando >= publicacao_->quando) publicacao_ = std::move(*lida);
    return;
  }
  // The newest line wins; of two of the same second, the later one.
  auto [onde, nova] = estacoes_.try_emplace(lida->maquina);
  if (nova || lida->quando >= onde->second.quando) onde->second = std::move(*lida);
}

Relatorio LeitorDoRelatorio::Conclui() {
  if (!resto_.empty()) {
    const std::string ultima = std::move(resto_);
    resto_.clear();
    Linha(ultima);
  }
  Relatorio r;
  r.publicacao = publicacao_;
  r.versaoServidor = versaoServidor_;
  r.ilegiveis = ilegiveis_;
  const auto referencia = Segundos(maisNova_);
  for (auto& [maquina, linha] : estacoes_) {
    Relatorio::Estacao e{std::move(linha), {}, false};
    e.resultado = Resultado(e.linha);
    const auto quando = Segundos(e.linha.quando);
    e.semNoticias = referencia && quando && *referencia - *quando > kSemNoticias;
    r.estacoes.push_back(std::move(e));
  }
  std::sort(r.estacoes.begin(), r.estacoes.end(), [](const auto& a, const auto& b) {
    const int ga = Grupo(a.resultado);
    const int gb = Grupo(b.resultado);
    if (ga != gb) return ga < gb;
    const auto va = Ordem(a.linha.versao);
    const auto vb = Ordem(b.linha.versao);
    if (va != vb) return va < vb;
    return a.linha.maquina < b.linha.maquina;
  });
  r.resumo = Resumo(r);
  return r;
}

std::vector<std::u16string> TextoDoRelatorio(const Relatorio& r) {
  std::vector<std::u16string> linhas{r.resumo};
  if (r.publicacao) linhas.push_back(TextoDaPublicacao(*r.publicacao));
  linhas.push_back(u"Estação\tUsuário\tQuando\tResultado\tVersão\tMensagem");
  for (const auto& e : r.estacoes) {
    linhas.push_back(U(e.linha.maquina) + u"\t" + U(e.linha.usuario) + u"\t" + U(e.linha.quando) +
                     (e.semNoticias ? u" (sem notícias)" : u"") + u"\t" + e.resultado + u"\t" +
                     U(e.linha.versao) + u"\t" + U(e.linha.texto));
  }
  return linhas;
}

std::string PaginaDoRelatorio(const Relatorio& r) {
  std::string pagina =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Estações e versões</title>\n<style>";
  pagina += kEstilo;
  pagina += "</style>\n</head>\n<body>\n<h1>Estações e versões</h1>\n<p class=\"resumo\">" +
            Html(r.resumo) + "</p>\n";
  if (r.publicacao) {
    pagina += std::string("<p class=\"publicacao") +
              (r.publicacao->codigo != kSaidaOk ? " falhou" : "") + "\">" +
              Html(TextoDaPublicacao(*r.publicacao)) + "</p>\n";
  }
  // One bar per version, its length the number of workstations on it.
  std::map<std::array<long, 4>, std::pair<std::string, std::size_t>> porVersao;
  for (const auto& e : r.estacoes) {
    auto& grupo = porVersao[Ordem(e.linha.versao)];
    grupo.first = e.linha.versao;
    ++grupo.second;
  }
  std::size_t maior = 1;
  for (const auto& [ordem, grupo] : porVersao) maior = std::max(maior, grupo.second);
  pagina += "<div class=\"barras\">\n";
  for (auto i = porVersao.rbegin(); i != porVersao.rend(); ++i) {
    const auto& [versao, n] = i->second;
    const bool doServidor = !versao.empty() && versao == r.versaoServidor;
    pagina +=
        std::string("<div class=\"barra") + (doServidor ? " do-servidor" : "") +
        "\"><span class=\"rotulo\">" + (versao.empty() ? "sem versão" : Html(versao)) +
        "</span><span class=\"comprimento\" style=\"width:" + std::to_string(n * 480 / maior) +
        "px\"></span><span class=\"n\">" + std::to_string(n) + "</span></div>\n";
  }
  pagina +=
      "</div>\n<table>\n<thead><tr><th>Estação</th><th>Usuário</th><th>Quando</th>"
      "<th>Resultado</th><th>Versão</th><th>Mensagem</th></tr></thead>\n<tbody>\n";
  for (const auto& e : r.estacoes) {
    pagina += "<tr class=\"" + Classe(e) + "\"><td>" + Html(e.linha.maquina) + "</td><td>" +
              Html(e.linha.usuario) + "</td><td class=\"quando\">" + Html(e.linha.quando) +
              (e.semNoticias ? " (sem notícias)" : "") + "</td><td>" + Html(e.resultado) +
              "</td><td>" + Html(e.linha.versao) + "</td><td>" + Html(e.linha.texto) +
              "</td></tr>\n";
  }
  pagina += "</tbody>\n</table>\n</body>\n</html>\n";
  return pagina;
}

int GeraRelatorio(const std::u16string& pagina) {
  const fs::path log = CaminhoDoLog();
  fs::path anterior = log;
  anterior += plataforma::CaminhoDeTexto(u".1");
  LeitorDoRelatorio leitor;
  bool leu = false;
  // The older part first: lines come in the order they were written.
  for (const fs::path& parte : {anterior, log}) {
    if (log.empty() || !plataforma::ArquivoExiste(parte)) continue;
    if (plataforma::LePorPedacos(parte, [&](std::string_view p) { leitor.Pedaco(p); })) leu = true;
  }
  if (!leu) {
    plataforma::EscreveNaSaida(u"Não há log para o relatório em " +
                               plataforma::TextoDeCaminho(log) + u".");
    return kSaidaNadaFeito;
  }
  const Relatorio relatorio = leitor.Conclui();
  for (const auto& linha : TextoDoRelatorio(relatorio)) plataforma::EscreveNaSaida(linha);
  const fs::path destino = pagina.empty()
                               ? log.parent_path() / plataforma::CaminhoDeTexto(u"Atualizador.html")
                               : plataforma::CaminhoDeTexto(pagina);
  if (auto gravou = plataforma::SubstituiArquivo(destino, PaginaDoRelatorio(relatorio)); !gravou) {
    plataforma::EscreveNaSaida(u"Não foi possível gravar a página " +
                               plataforma::TextoDeCaminho(destino) + u": " + Motivo(gravou.erro()));
    return kSaidaFalhou;
  }
  plataforma::EscreveNaSaida(u"Página gravada em " + plataforma::TextoDeCaminho(destino) + u".");
  return kSaidaOk;
}

}  // namespace nucleo
