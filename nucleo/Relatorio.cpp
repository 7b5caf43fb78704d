/*
 * Turns the workstations' log into a report: one row for each workstation, taken from its newest
 * line, with a summary, a tab-separated text and an HTML page. GeraRelatorio feeds the log to
 * LeitorDoRelatorio through Pedaco, which cuts it into lines; Lote splits their columns and Toma
 * keeps what is newest, finding the workstation through the hash table in Procura. Conclui has to
 * come after the last piece: it handles an unfinished line, sorts the rows, builds the summary and
 * empties the table. TextoDoRelatorio and PaginaDoRelatorio then read the finished Relatorio
 * without changing it.
 */
#include "Relatorio.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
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

// Seven days, 604800 seconds. Resumo says "7 dias" in its text, which has to follow a change here.
constexpr std::int64_t kSemNoticias = 7 * 24 * 3600;
// These texts are shown and also compared: Grupo, Resumo and Classe recognise a result by them.
constexpr std::u16string_view kAtualizado = u"Atualizado";
constexpr std::u16string_view kJaAtualizado = u"Já atualizado";
constexpr std::u16string_view kFalhou = u"Falhou";
constexpr std::u16string_view kNadaFeito = u"Nada feito";

// Refuses empty text, which Ordem and Codigo would otherwise read as 0.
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
  // Second 60 passes, for leap seconds. No time zone is applied, which does not matter to Conclui:
  // it uses the difference between two such values.
  if (!ano || !mes || !dia || !hora || !minuto || !segundo || *mes < 1 || *mes > 12 || *dia < 1 ||
      *dia > 31 || *hora > 23 || *minuto > 59 || *segundo > 60) {
    return std::nullopt;
  }
  // Days from the civil date (proleptic Gregorian).
  const std::int64_t a = *ano - (*mes <= 2 ? 1 : 0);
  // Years run from March, so a leap day falls at the end of one, and are grouped in eras of 400
  // years, 146097 days each. For 1970-01-01: a is 1969, era 4, anoDaEra 369, diaDoAno 306,
  // diaDaEra 134685 + 92 - 3 + 306 = 135080, and 584388 + 135080 - 719468 gives day 0.
  const std::int64_t era = a / 400;
  const std::int64_t anoDaEra = a - era * 400;
  const std::int64_t diaDoAno = (153 * (*mes + (*mes > 2 ? -3 : 9)) + 2) / 5 + *dia - 1;
  const std::int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
  const std::int64_t dias = era * 146097 + diaDaEra - 719468;
  return dias * 86400 + *hora * 3600 + *minuto * 60 + *segundo;
}

// Whether `q` has the shape "YYYY-MM-DD HH:MM:SS", digits where digits go.
bool DataEHora(std::string_view q) {
  if (q.size() != 19) return false;
  for (std::size_t i = 0; i < q.size(); ++i) {
    // '0' stands for any digit; the other marks have to match exactly. Ranges are not looked at:
    // month 99 passes here, and Segundos gives nothing for it.
    const char esperado = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (esperado == '0' ? (q[i] < '0' || q[i] > '9') : q[i] != esperado) return false;
  }
  return true;
}

// A version "a.b.c.d" in order of its numbers; text that is no version sorts first.
std::array<long, 4> Ordem(std::string_view versao) {
  std::array<long, 4> partes{-1, -1, -1, -1};
  std::size_t i = 0;
  for (long& parte : partes) {
    const std::size_t fim = std::min(versao.find('.', i), versao.size());
    // After the last part of a short text, i is one past the end, where substr would throw; min
    // holds it at the end and yields an empty part.
    const std::string_view numero =
        versao.substr(std::min(i, versao.size()), fim - std::min(i, versao.size()));
    // Five digits at most, so that a part fits even a long of 32 bits.
    if (!Digitos(numero) || numero.size() > 5) return {-1, -1, -1, -1};
    parte = 0;
    for (const char c : numero) parte = parte * 10 + (c - '0');
    i = fim + 1;
  }
  return partes;
}

// The code does not tell an update from a run that found nothing to update, so that case is
// recognised by the words of the message. A code other than the two tested counts as a failure.
std::u16string Resultado(const LinhaDoLogLida& linha) {
  if (linha.codigo == kSaidaOk) {
    return std::u16string(
        linha.texto.find(" já está atualizado") != std::string::npos ? kJaAtualizado : kAtualizado);
  }
  if (linha.codigo == kSaidaNadaFeito) return std::u16string(kNadaFeito);
  return std::u16string(kFalhou);
}

// Rank for the sort in Conclui: failures first, then refusals, then both good results together.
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
  // Backwards through the ascending map: the newest version first, text that is no version last.
  for (auto i = porVersao.rbegin(); i != porVersao.rend(); ++i) {
    texto += primeiro ? u": " : u", ";
    texto += Numero(i->second.second) + (primeiro ? u" na versão " : u" na ") + U(i->second.first);
    if (i->second.first == r.versaoServidor) texto += u" (a do servidor)";
    primeiro = false;
  }
  // primeiro is still true when no workstation has a version; the colon then goes here.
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

// Whether `bytes` are UTF-8 as it must be: no stray, overlong or surrogate sequences.
bool Utf8Valido(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could start only overlong pairs, and bytes above F4 only points past U+10FFFF, so
    // these get length 0, like a stray continuation byte.
    const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > bytes.size()) return false;
    // The mask drops the length bits: 1F, 0F and 07 for 2, 3 and 4 bytes. "ã" is C3 A3 in
    // hexadecimal: C3 & 1F is 3, and 3 << 6 | 23 gives E3.
    std::uint32_t ponto = c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      ponto = ponto << 6 | (d & 0x3F);
    }
    // Two bytes need no such check: starting at C2 they reach at least U+0080.
    if ((n == 3 && (ponto < 0x800 || (ponto >= 0xD800 && ponto <= 0xDFFF))) ||
        (n == 4 && (ponto < 0x10000 || ponto > 0x10FFFF))) {
      return false;
    }
    i += n;
  }
  return true;
}

// Text for the page: &, <, >, " and ' escaped, and what is not UTF-8 as U+FFFD.
std::string Html(std::string_view bytes) {
  // Declared outside the if because bytes points into it for the rest of the function. Valid text
  // skips the conversion and is read where it lies.
  std::string limpo;
  if (!Utf8Valido(bytes)) {
    limpo = plataforma::ParaUtf8(plataforma::DeUtf8(bytes));
    bytes = limpo;
  }
  std::string saida;
  saida.reserve(bytes.size());
  for (const char c : bytes) {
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
std::string Html(std::u16string_view texto) { return Html(plataforma::ParaUtf8(texto)); }

// Silence is added to the result, not put in its place: a row can be "falhou sem-noticias". The
// names are selectors in kEstilo.
std::string Classe(const Relatorio::Estacao& e) {
  std::string classe = e.resultado == kFalhou         ? "falhou"
                       : e.resultado == kNadaFeito    ? "nada-feito"
                       : e.resultado == kJaAtualizado ? "ja-atualizado"
                                                      : "atualizado";
  if (e.semNoticias) classe += " sem-noticias";
  return classe;
}

// The first five columns do not wrap, which leaves the remaining width to the message in the
// sixth.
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
td:nth-child(-n+5) { white-space: nowrap; }
th { background: #eee; }
tr.falhou td { background: #fde0e0; }
tr.nada-feito td { background: #fff3cd; }
tr.atualizado td { background: #e3f4e3; }
tr.ja-atualizado td { background: #f6fbf6; }
tr.sem-noticias td.quando { color: #a40000; font-weight: bold; }
@media print { body { margin: 0; } tr td { -webkit-print-color-adjust: exact; print-color-adjust: exact; } }
)";

}  // namespace

namespace {

// The columns of a log line, as views into it; false when it does not have the log's columns.
using Colunas = std::array<std::string_view, 7>;
// The columns are time, machine, user, code, message and, in lines of 7, the version and the
// server's version; 6 are refused. The views point into linha and last no longer than its bytes.
// Entries from n on keep whatever the array held before, so the two versions may be read only when
// n is 7.
bool Separa(std::string_view linha, Colunas& colunas, std::size_t& n) {
  if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
  n = 0;
  std::size_t inicio = 0;
  for (;;) {
    const std::size_t tab = linha.find('\t', inicio);
    // Tested before the write: an eighth column would fall outside the array.
    if (n == colunas.size()) return false;
    colunas[n++] = linha.substr(inicio, tab == std::string_view::npos ? tab : tab - inicio);
    if (tab == std::string_view::npos) break;
    inicio = tab + 1;
  }
  // Nine digits at most keep the code within an int in Codigo. An empty machine name is refused,
  // since the table is looked up by it.
  return (n == 5 || n == 7) && DataEHora(colunas[0]) && Digitos(colunas[3]) &&
         colunas[3].size() <= 9 && !colunas[1].empty();
}

int Codigo(std::string_view digitos) {
  int codigo = 0;
  for (const char c : digitos) codigo = codigo * 10 + (c - '0');
  return codigo;
}

// Fills `lida` from the columns, reusing what its strings already hold.
void Preenche(LinhaDoLogLida& lida, const Colunas& colunas, std::size_t n) {
  lida.quando.assign(colunas[0]);
  lida.maquina.assign(colunas[1]);
  lida.usuario.assign(colunas[2]);
  lida.codigo = Codigo(colunas[3]);
  lida.texto.assign(colunas[4]);
  // With 5 columns the versions are emptied, not skipped: lida may still hold those of an earlier
  // line.
  lida.versao.assign(n == 7 ? colunas[5] : std::string_view());
  lida.versaoServidor.assign(n == 7 ? colunas[6] : std::string_view());
}

}  // namespace

// Unlike Separa, gives strings of its own, so the result outlives linha.
std::optional<LinhaDoLogLida> LeLinhaDoLog(std::string_view linha) {
  Colunas colunas;
  std::size_t n = 0;
  if (!Separa(linha, colunas, n)) return std::nullopt;
  LinhaDoLogLida lida;
  Preenche(lida, colunas, n);
  return lida;
}

bool EhPublicacao(std::string_view texto) { return texto.starts_with("Publicação do "); }

// One line of a batch. texto and colunas are views, good for the length of one Lote call, and hash
// is set for a line that could be split.
struct LeitorDoRelatorio::Lida {
  std::string_view texto;
  Colunas colunas;
  std::size_t n = 0;
  bool legivel = false;
  std::size_t hash = 0;
};

// Takes the log's bytes in order, cut anywhere. Lines whole within the piece are queued as views
// into it, and the start of an unfinished one is copied to resto_. Given "abc\nde" and then
// "f\nghi\n", the first call handles "abc" and keeps "de"; the second handles "def" and then
// "ghi".
void LeitorDoRelatorio::Pedaco(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t fim = bytes.find('\n');
    if (fim == std::string_view::npos) {
      // The queued views point into the caller's bytes, so the queue is emptied before returning.
      Lote(lote_);
      resto_.append(bytes);
      return;
    }
    if (resto_.empty()) {
      lote_.push_back(bytes.substr(0, fim));
      // As many as Lote takes in one pass.
      if (lote_.size() == 32) Lote(lote_);
    } else {
      // Happens at the first line break of a piece, while lote_ is still empty, so the joined line
      // keeps its place in the order of the log.
      resto_.append(bytes.substr(0, fim));
      Linha(resto_);
      resto_.clear();
    }
    bytes.remove_prefix(fim + 1);
  }
  Lote(lote_);
}

void LeitorDoRelatorio::Linha(std::string_view texto) {
  std::vector<std::string_view> uma{texto};
  Lote(uma);
}

// Lines a few dozen at a time: their columns read and the places they will look up in the table
// asked of the memory first, so that the looks do not wait for it one after another.
void LeitorDoRelatorio::Lote(std::vector<std::string_view>& linhas) {
  std::array<Lida, 32> lidas;
  for (std::size_t inicio = 0; inicio < linhas.size(); inicio += lidas.size()) {
    const std::size_t n = std::min(lidas.size(), linhas.size() - inicio);
    for (std::size_t i = 0; i < n; ++i) {
      Lida& lida = lidas[i];
      lida.texto = linhas[inicio + i];
      lida.legivel = Separa(lida.texto, lida.colunas, lida.n);
      // A line that could not be split still goes on to Toma, which counts it.
      if (!lida.legivel) continue;
      lida.hash = std::hash<std::string_view>{}(lida.colunas[1]);
      // The mask works as a remainder because the table's size is a power of two. This is a hint:
      // if Toma makes the table grow meanwhile, the address is out of date and costs time, not
      // correctness.
      if (!tabela_.empty()) __builtin_prefetch(&tabela_[lida.hash & (tabela_.size() - 1)]);
    }
    // Then the workstation each slot names, as far as the slots already tell.
    if (!tabela_.empty()) {
      for (std::size_t i = 0; i < n; ++i) {
        const auto indice = tabela_[lidas[i].hash & (tabela_.size() - 1)].second;
        if (indice != 0) __builtin_prefetch(&estacoes_[indice - 1]);
      }
    }
    // In log order, since Toma gives a tie in time to the line that comes later.
    for (std::size_t i = 0; i < n; ++i) Toma(lidas[i]);
  }
  linhas.clear();
}

void LeitorDoRelatorio::Toma(const Lida& lida) {
  // A blank line is not counted among the unreadable ones.
  if (lida.texto.empty() || lida.texto == "\r") return;
  if (!lida.legivel) {
    ++ilegiveis_;
    return;
  }
  const Colunas& colunas = lida.colunas;
  const std::string_view quando = colunas[0];
  // Text order is time order here because Separa let through a fixed width with the largest unit
  // first. Publications count as well: silence is measured from the newest line of either kind.
  if (quando >= maisNova_) maisNova_.assign(quando);
  // Taken from the newest line that names a server version, whichever workstation wrote it; later
  // lines with that column empty do not erase it.
  if (lida.n == 7 && !colunas[6].empty() && quando >= quandoServidor_) {
    quandoServidor_.assign(quando);
    versaoServidor_.assign(colunas[6]);
  }
  // A publication is kept apart and gives its machine no row.
  if (EhPublicacao(colunas[4])) {
    if (!publicacao_ || quando >= publicacao_->quando) {
      if (!publicacao_) publicacao_.emplace();
      Preenche(*publicacao_, colunas, lida.n);
    }
    return;
  }
  // The newest line wins; of two of the same second, the later one.
  bool nova = false;
  Estacao& estacao = Procura(
      colunas[1], tabela_.empty() ? std::hash<std::string_view>{}(colunas[1]) : lida.hash, nova);
  if (nova || quando >= std::string_view(estacao.quando.data(), estacao.quando.size())) {
    // The line is kept whole and split again in Conclui, once for each workstation, instead of
    // storing its columns for each newer log line.
    estacao.linha.assign(lida.texto);
    std::copy(quando.begin(), quando.end(), estacao.quando.begin());
  }
}

// Finds the workstation or adds it, and tells which through nova. The full hash kept in each slot
// lets the table grow without hashing names again and rules out other names without comparing
// them.
LeitorDoRelatorio::Estacao& LeitorDoRelatorio::Procura(std::string_view maquina, std::size_t hash,
                                                       bool& nova) {
  // Open addressing, the table kept at most half full; an empty slot holds the index 0, the
  // workstations' indices start at 1.
  if (tabela_.size() < 2 * (estacoes_.size() + 1)) {
    // Starts at 1024 slots and grows fourfold, so the size stays a power of two, as the masks
    // need. With 512 workstations known, 1024 < 2 * 513 and the table goes to 4096. The empty
    // slots this leaves are what ends a search.
    std::vector<std::pair<std::size_t, std::uint32_t>> maior(
        std::max<std::size_t>(1024, 4 * tabela_.size()));
    for (const auto& [h, indice] : tabela_) {
      if (indice == 0) continue;
      std::size_t j = h & (maior.size() - 1);
      while (maior[j].second != 0) j = (j + 1) & (maior.size() - 1);
      maior[j] = {h, indice};
    }
    tabela_.swap(maior);
  }
  std::size_t i = hash & (tabela_.size() - 1);
  for (;; i = (i + 1) & (tabela_.size() - 1)) {
    const auto& [h, indice] = tabela_[i];
    // An empty slot proves the name is not in the table, and is also where the new one goes.
    if (indice == 0) break;
    // Two names can share a hash, so the name decides.
    if (h == hash && estacoes_[indice - 1].maquina == maquina) {
      nova = false;
      return estacoes_[indice - 1];
    }
  }
  estacoes_.push_back({std::string(maquina), {}});
  // The size is taken after the push, so the first workstation gets index 1.
  tabela_[i] = {hash, static_cast<std::uint32_t>(estacoes_.size())};
  nova = true;
  return estacoes_.back();
}

Relatorio LeitorDoRelatorio::Conclui() {
  // The log may end without a line break; what is left is then its last line.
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
  // Sorted by a key made once for each workstation.
  struct Chave {
    int grupo;
    std::array<long, 4> versao;
    std::size_t indice;
  };
  std::vector<Chave> chaves;
  std::vector<Relatorio::Estacao> lidas;
  lidas.reserve(estacoes_.size());
  for (const auto& estacao : estacoes_) {
    Relatorio::Estacao e;
    // Dereferenced without a test: Toma stores just the lines Separa accepted, and this splits the
    // same text by the same rules.
    e.linha = *LeLinhaDoLog(estacao.linha);
    e.resultado = Resultado(e.linha);
    const auto quando = Segundos(e.linha.quando);
    // Measured against the log's newest line, not the clock, so an old log does not turn all
    // workstations silent. Exactly seven days is not yet silence, and a time Segundos refuses
    // gives no mark.
    e.semNoticias = referencia && quando && *referencia - *quando > kSemNoticias;
    // indice is the place e is about to take in lidas, so the key is made before the push.
    chaves.push_back({Grupo(e.resultado), Ordem(e.linha.versao), lidas.size()});
    lidas.push_back(std::move(e));
  }
  estacoes_.clear();
  tabela_.clear();
  // Within a group the oldest version comes first, and a row without a version before it. Procura
  // keeps one entry for each machine name, so the last comparison leaves no ties and the order
  // does not depend on that of the log.
  std::sort(chaves.begin(), chaves.end(), [&](const Chave& a, const Chave& b) {
    if (a.grupo != b.grupo) return a.grupo < b.grupo;
    if (a.versao != b.versao) return a.versao < b.versao;
    return lidas[a.indice].linha.maquina < lidas[b.indice].linha.maquina;
  });
  r.estacoes.reserve(lidas.size());
  // Each index occurs once, so each row can be moved out.
  for (const Chave& chave : chaves) r.estacoes.push_back(std::move(lidas[chave.indice]));
  // Comes last because Resumo counts the rows of r.
  r.resumo = Resumo(r);
  return r;
}

// The summary, the latest publication if there is one, a header and a row for each workstation,
// with no line break at the end. The log's columns were split at tabs, so none of them can add a
// column here.
std::string TextoDoRelatorio(const Relatorio& r) {
  // Built as UTF-8, as it goes out: whatever was not UTF-8 as U+FFFD.
  const auto limpo = [](std::string_view bytes) {
    return Utf8Valido(bytes) ? std::string(bytes) : plataforma::ParaUtf8(plataforma::DeUtf8(bytes));
  };
  std::string texto = plataforma::ParaUtf8(r.resumo) + "\n";
  if (r.publicacao) texto += plataforma::ParaUtf8(TextoDaPublicacao(*r.publicacao)) + "\n";
  texto += "Estação\tUsuário\tQuando\tResultado\tVersão\tMensagem";
  for (const auto& e : r.estacoes) {
    texto += "\n";
    texto += limpo(e.linha.maquina);
    texto += "\t";
    texto += limpo(e.linha.usuario);
    texto += "\t";
    texto += limpo(e.linha.quando);
    if (e.semNoticias) texto += " (sem notícias)";
    texto += "\t";
    texto += plataforma::ParaUtf8(e.resultado);
    texto += "\t";
    texto += limpo(e.linha.versao);
    texto += "\t";
    texto += limpo(e.linha.texto);
  }
  return texto;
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
    // When no line told the server's version, versaoServidor is empty; the first test keeps the
    // bar without a version from being marked as the server's.
    const bool doServidor = !versao.empty() && versao == r.versaoServidor;
    // The longest bar is 480 pixels: with 8 workstations on the commonest version, 2 on another
    // give 2 * 480 / 8 = 120. A share that rounds to 0 stays visible through min-width in kEstilo.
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
  // += appends to the name itself, as in "x.log.1"; /= would point to a file inside a folder of
  // the log's name.
  anterior += plataforma::CaminhoDeTexto(u".1");
  LeitorDoRelatorio leitor;
  bool leu = false;
  // The older part first: lines come in the order they were written.
  for (const fs::path& parte : {anterior, log}) {
    if (log.empty() || !plataforma::ArquivoExiste(parte)) continue;
    // One readable part is enough for a report; the older one need not exist.
    if (plataforma::LePorPedacos(parte, [&](std::string_view p) { leitor.Pedaco(p); })) leu = true;
  }
  if (!leu) {
    plataforma::EscreveNaSaida(u"Não há log para o relatório em " +
                               plataforma::TextoDeCaminho(log) + u".");
    // Leaves before the page is touched, so one from an earlier run stays as it was.
    return kSaidaNadaFeito;
  }
  const Relatorio relatorio = leitor.Conclui();
  // One write for the whole table.
  plataforma::EscreveNaSaida(plataforma::DeUtf8(TextoDoRelatorio(relatorio)));
  const fs::path destino = pagina.empty()
                               ? log.parent_path() / plataforma::CaminhoDeTexto(u"Atualizador.html")
                               : plataforma::CaminhoDeTexto(pagina);
  // The table has already gone to the output, so a page that cannot be written changes the exit
  // code but does not lose the report.
  if (auto gravou = plataforma::SubstituiArquivo(destino, PaginaDoRelatorio(relatorio)); !gravou) {
    plataforma::EscreveNaSaida(u"Não foi possível gravar a página " +
                               plataforma::TextoDeCaminho(destino) + u": " + Motivo(gravou.erro()));
    return kSaidaFalhou;
  }
  plataforma::EscreveNaSaida(u"Página gravada em " + plataforma::TextoDeCaminho(destino) + u".");
  return kSaidaOk;
}

}  // namespace nucleo
