/*
 * Decides whether a local copy is still the server's file, and writes and reads the record that
 * helps to decide it. The record carries the size and time of the copy it was written for, and
 * OrigemDoTexto gives nothing when they no longer match. CopiaDoArquivo and CopiaDaResposta each
 * use only a record of their own kind, told apart by whether it holds an etag or date, and
 * otherwise fall back on MesmoArquivo.
 */
#include "nucleo/diretorio/OrigemDaCopia.h"

#include <charconv>
#include <utility>

namespace nucleo {
namespace {

// "<name> <value>\n"; a value holds no line break, nor control character.
void Linha(std::string& texto, std::string_view nome, std::string_view valor) {
  // A value with a control character drops its whole line without an error. A line break in a
  // server's etag could otherwise add lines of its own to the record.
  for (const char c : valor) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return;
  }
  texto.append(nome).append(" ").append(valor).append("\n");
}

template <class T>
std::optional<T> Inteiro(std::string_view texto) {
  T valor{};
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  // from_chars stops at the first character that does not fit, so `fim` must reach the end: "12x"
  // is refused, as is a number too large for T.
  if (erro != std::errc() || fim != texto.data() + texto.size() || texto.empty()) {
    return std::nullopt;
  }
  return valor;
}

}  // namespace

bool MesmoArquivo(const plataforma::EstadoArquivo& local,
                  const plataforma::EstadoArquivo& servidor) {
  // Two seconds in nanoseconds, with both ends included.
  constexpr std::int64_t kFolgaHorario = 2'000'000'000;
  const std::int64_t diferenca = local.modificado - servidor.modificado;
  return local.tamanho == servidor.tamanho && diferenca <= kFolgaHorario &&
         diferenca >= -kFolgaHorario;
}

bool CopiaDoArquivo(const plataforma::EstadoArquivo& local,
                    const std::optional<OrigemDaCopia>& origem,
                    const plataforma::EstadoArquivo& servidor) {
  if (origem && origem->etag.empty() && origem->data.empty() && origem->tamanho &&
      origem->modificado) {
    // Exact, without the two seconds of slack, and `local` plays no part here.
    return *origem->tamanho == servidor.tamanho && *origem->modificado == servidor.modificado;
  }
  return MesmoArquivo(local, servidor);
}

bool CopiaDaResposta(const plataforma::EstadoArquivo& local,
                     const std::optional<OrigemDaCopia>& origem,
                     const plataforma::RespostaHttp& r) {
  if (origem && (!origem->etag.empty() || !origem->data.empty())) {
    // A size missing on either side decides nothing; two different sizes settle it before the tags
    // are compared.
    if (origem->tamanho && r.tamanho && *origem->tamanho != *r.tamanho) return false;
    if (EtagForte(origem->etag) && EtagForte(r.etag)) return origem->etag == r.etag;
    if (origem->modificado && r.modificado) return *origem->modificado == *r.modificado;
    // With a web record but nothing comparable, the copy counts as different rather than being
    // judged by its own time.
    return false;
  }
  if (!r.tamanho || !r.modificado) return false;
  return MesmoArquivo(local, {*r.tamanho, *r.modificado});
}

std::u16string NomeOrigem(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".origem";
}

std::string TextoDaOrigem(const OrigemDaCopia& origem, const plataforma::EstadoArquivo& local) {
  std::string texto;
  // OrigemDoTexto refuses a record without this line. A copy of 5120 bytes modified at 7000 gives
  // "copia 5120 7000".
  Linha(texto, "copia", std::to_string(local.tamanho) + " " + std::to_string(local.modificado));
  if (origem.tamanho) Linha(texto, "tamanho", std::to_string(*origem.tamanho));
  if (origem.modificado) Linha(texto, "modificado", std::to_string(*origem.modificado));
  if (!origem.etag.empty()) Linha(texto, "etag", origem.etag);
  if (!origem.data.empty()) Linha(texto, "data", origem.data);
  return texto;
}

std::optional<OrigemDaCopia> OrigemDoTexto(std::string_view texto,
                                           const plataforma::EstadoArquivo& local) {
  OrigemDaCopia origem;
  bool daCopia = false;
  while (!texto.empty()) {
    const auto quebra = texto.find('\n');
    if (quebra == std::string_view::npos) return std::nullopt;
    const std::string_view linha = texto.substr(0, quebra);
    texto.remove_prefix(quebra + 1);
    // Only the first blank separates, so a date or tag keeps its own blanks.
    const auto espaco = linha.find(' ');
    if (espaco == std::string_view::npos) return std::nullopt;
    const std::string_view nome = linha.substr(0, espaco);
    const std::string_view valor = linha.substr(espaco + 1);
    if (nome == "copia") {
      const auto meio = valor.find(' ');
      if (meio == std::string_view::npos) return std::nullopt;
      const auto tamanho = Inteiro<std::uint64_t>(valor.substr(0, meio));
      const auto modificado = Inteiro<std::int64_t>(valor.substr(meio + 1));
      if (!tamanho || !modificado) return std::nullopt;
      // Only noted here: the remaining lines are still parsed, and the test after the loop refuses
      // both a mismatch and a record with no such line.
      daCopia = *tamanho == local.tamanho && *modificado == local.modificado;
    } else if (nome == "tamanho") {
      origem.tamanho = Inteiro<std::uint64_t>(valor);
      if (!origem.tamanho) return std::nullopt;
    } else if (nome == "modificado") {
      origem.modificado = Inteiro<std::int64_t>(valor);
      if (!origem.modificado) return std::nullopt;
    } else if (nome == "etag") {
      origem.etag = std::string(valor);
    } else if (nome == "data") {
      origem.data = std::string(valor);
    } else {
      return std::nullopt;
    }
  }
  if (!daCopia) return std::nullopt;
  return origem;
}

}  // namespace nucleo
