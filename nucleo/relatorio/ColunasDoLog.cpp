#include "nucleo/relatorio/ColunasDoLog.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "nucleo/comum/Causas.h"
#include "nucleo/comum/Datas.h"

namespace nucleo {
namespace {

bool Digitos(std::string_view texto) {
  return !texto.empty() &&
         std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `q` has the shape "YYYY-MM-DD HH:MM:SS", digits where digits go.
bool DataEHora(std::string_view q) {
  if (q.size() != 19) return false;
  constexpr std::string_view kForma = "0000-00-00 00:00:00";
  bool certa = true;
  for (std::size_t i = 0; i < kForma.size(); ++i) {
    certa &= kForma[i] == '0' ? static_cast<unsigned char>(q[i] - '0') < 10 : q[i] == kForma[i];
  }
  return certa;
}

}  // namespace

// "YYYY-MM-DD HH:MM:SS" as seconds since 1970, or nothing for a date that is none.
std::optional<std::int64_t> Segundos(std::string_view q) {
  if (!DataEHora(q)) return std::nullopt;
  const auto numero = [&](std::size_t inicio, std::size_t n) {
    unsigned v = 0;
    for (const char c : q.substr(inicio, n)) v = v * 10 + static_cast<unsigned>(c - '0');
    return v;
  };
  return SegundosDesde1970(numero(0, 4), numero(5, 2), numero(8, 2), numero(11, 2), numero(14, 2),
                           numero(17, 2));
}

std::uint32_t SegundosDesde2000(std::string_view quando) {
  if (quando.size() != 19) return 0;
  const auto d = [&](std::size_t i) { return static_cast<std::int64_t>(quando[i] - '0'); };
  const auto dois = [&](std::size_t i) { return d(i) * 10 + d(i + 1); };
  const std::int64_t ano = d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3);
  const std::int64_t segundos =
      DiasDesde1970(ano, static_cast<unsigned>(dois(5)), static_cast<unsigned>(dois(8))) * 86400 +
      dois(11) * 3600 + dois(14) * 60 + dois(17) - std::int64_t{946684800};
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(segundos, 0, 0xFFFFFFFF));
}

// The first tab or line break from `p` on, or `fim` when there is none: eight bytes at a look.
const char* ProximoSeparador(const char* p, const char* fim) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kUns = 0x0101010101010101ULL;
    constexpr std::uint64_t kAltos = 0x8080808080808080ULL;
    for (; fim - p >= 8; p += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, 8);
      const std::uint64_t t = w ^ (kUns * '\t');
      const std::uint64_t n = w ^ (kUns * '\n');
      // The lowest byte found is always a true one.
      const std::uint64_t achados = (((t - kUns) & ~t) | ((n - kUns) & ~n)) & kAltos;
      if (achados != 0) return p + (std::countr_zero(achados) >> 3);
    }
  }
  while (p < fim && *p != '\t' && *p != '\n') ++p;
  return p;
}

// The columns of a log line from its `n` parts; false when they are not the log's.
bool MontaColunas(PartesDoLog& partes, std::size_t n, ColunasDoLog& colunas, bool& sete) {
  std::string_view& ultima = partes[n - 1];
  if (!ultima.empty() && ultima.back() == '\r') ultima.remove_suffix(1);
  if ((n != 5 && n != 7 && n != 8) || !DataEHora(partes[0]) || !Digitos(partes[3]) ||
      partes[3].size() > 9 || partes[1].empty() || partes[1].size() > kMaquinaMaxima ||
      partes[2].size() > kUsuarioMaximo) {
    return false;
  }
  int codigo = 0;
  for (const char c : partes[3]) codigo = codigo * 10 + (c - '0');
  colunas = {partes[0],
             partes[1],
             partes[2],
             codigo,
             partes[4],
             n >= 7 ? partes[5] : std::string_view(),
             n >= 7 ? partes[6] : std::string_view(),
             n == 8 ? partes[7] : std::string_view()};
  sete = n >= 7;
  return true;
}

// The line from `inicio` to its line break (or to `fim`), cut at its tabs: the number of parts
// (past kColunasDoLog: too many), and where the line ends.
std::size_t Corta(const char* inicio, const char* fim, PartesDoLog& partes, const char*& final) {
  std::size_t n = 0;
  const char* p = inicio;
  for (;;) {
    const char* q = ProximoSeparador(p, fim);
    if (n < kColunasDoLog) partes[n] = std::string_view(p, static_cast<std::size_t>(q - p));
    ++n;
    if (q == fim || *q == '\n') {
      final = q;
      return n;
    }
    p = q + 1;
  }
}

bool SeparaColunas(std::string_view linha, ColunasDoLog& colunas, bool& sete) {
  PartesDoLog partes;
  const char* final = nullptr;
  const std::size_t n = Corta(linha.data(), linha.data() + linha.size(), partes, final);
  return linha.size() <= kLinhaMaxima + 1 && n <= kColunasDoLog &&
         MontaColunas(partes, n, colunas, sete);
}

std::optional<ColunasDoLog> LeLinhaDoLog(std::string_view linha) {
  ColunasDoLog colunas;
  bool sete = false;
  if (!SeparaColunas(linha, colunas, sete)) return std::nullopt;
  return colunas;
}

namespace {

bool Tem(std::string_view texto, std::string_view parte) {
  return texto.find(parte) != std::string_view::npos;
}

// The closing texts of before, as the runs wrote them: only lines with no word of their own are
// read this way.
std::string_view CausaDoTexto(int codigo, std::string_view texto) {
  constexpr int kOk = 0, kNadaFeito = 2;
  if (texto.starts_with("Publicação do ")) {
    if (codigo == kOk)
      return Tem(texto, " já é este arquivo.") ? causa::kJaPublicado : causa::kPublicado;
    return codigo == kNadaFeito ? causa::kPublicacaoRecusada : causa::kPublicacaoFalhou;
  }
  const bool atual = Tem(texto, " já está atualizado");
  if (codigo == kOk) return atual ? causa::kAtual : causa::kAtualizado;
  // The program in place, new or current, then not started.
  if (const std::size_t inicio = texto.find(" Não foi possível iniciar o ");
      inicio != std::string_view::npos) {
    const std::string_view antes = texto.substr(0, inicio);
    if (antes.ends_with(" Atualizado com sucesso!")) return causa::kAtualizadoSemInicio;
    if (Tem(antes, " já está atualizado")) return causa::kAtualSemInicio;
  }
  // The refusals for the signed publication, each of which names it: a copy that does not match
  // it, with or without a previous version after it; an expired one; the others.
  if (!Tem(texto, "publicação")) return codigo == kNadaFeito ? causa::kRecusado : causa::kFalhou;
  if (Tem(texto, " copiado não confere com a publicação assinada (SHA-256)")) {
    return causa::kCopiaNaoConfere;
  }
  if (texto.starts_with("A publicação ") || texto.starts_with("O ")) {
    if (Tem(texto, " no servidor venceu em ")) return causa::kRecusadoValidade;
    for (const std::string_view parte :
         {" no servidor não tem publicação assinada.",
          " no servidor não tem a assinatura da chave das configurações.",
          "A publicação assinada no servidor é do ", ") é anterior à já instalada (número "}) {
      if (Tem(texto, parte)) return causa::kRecusadoAssinatura;
    }
  }
  return codigo == kNadaFeito ? causa::kRecusado : causa::kFalhou;
}

}  // namespace

std::string_view CausaDa(const ColunasDoLog& linha) {
  if (!linha.causa.empty()) return linha.causa;
  return CausaDoTexto(linha.codigo, linha.texto);
}

std::string_view CausaDaRecusa(const ColunasDoLog& linha) {
  if (!linha.causa.empty()) return linha.causa;
  if (!Tem(linha.texto, "publicação")) return {};
  return CausaDoTexto(linha.codigo, linha.texto);
}

bool DePublicacao(const ColunasDoLog& linha) {
  if (!linha.causa.empty()) return causa::DePublicacao(linha.causa);
  return linha.texto.starts_with("Publicação do ");
}

OrdemDaVersao OrdemDe(std::string_view versao) {
  OrdemDaVersao partes{-1, -1, -1, -1};
  std::size_t i = 0;
  for (std::int32_t& parte : partes) {
    const std::size_t inicio = std::min(i, versao.size());
    const std::size_t fim = std::min(versao.find('.', inicio), versao.size());
    const std::string_view numero = versao.substr(inicio, fim - inicio);
    if (!Digitos(numero) || numero.size() > 5) return {-1, -1, -1, -1};
    parte = 0;
    for (const char c : numero) parte = parte * 10 + (c - '0');
    i = fim + 1;
  }
  return partes;
}

}  // namespace nucleo
