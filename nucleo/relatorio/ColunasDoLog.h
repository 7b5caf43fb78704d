#pragma once

// One line of the shared log read as its columns. Anyone who may write on the share writes that
// log: a line is read bounded, checked column by column, and never trusted beyond its shape.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nucleo {

// The longest line read: past any line the program writes (its closing text is cut in the log
// well before). A longer one is illegible, and skipped without being held whole.
inline constexpr std::size_t kLinhaMaxima = 16 * 1024;
// The longest machine and user names the systems give, in bytes: a line with a longer one is
// illegible.
inline constexpr std::size_t kMaquinaMaxima = 63;
inline constexpr std::size_t kUsuarioMaximo = 256;

// One line of the log, its fields as views into it, as they were written (UTF-8, or whatever bytes
// came).
struct ColunasDoLog {
  std::string_view quando;
  std::string_view maquina;
  std::string_view usuario;
  int codigo = 0;
  std::string_view texto;
  // Empty in lines of five columns, written before the log had versions.
  std::string_view versao;
  std::string_view versaoServidor;
  // The word for how it ended (Causas.h); empty in lines written before the log had it.
  std::string_view causa = {};
};

// The line's fields, or nothing when it does not have the log's columns (five, seven or eight, a
// date and time, a whole exit code, a machine and user name the systems allow).
std::optional<ColunasDoLog> LeLinhaDoLog(std::string_view linha);

// How the line's run ended: its word, or, for a line written before the log had one, the word its
// exit code and closing text give, read as they were then.
std::string_view CausaDa(const ColunasDoLog& linha);
// What CausaDa says of a line for less, where only this is asked: whether it is a publication's,
// not a workstation's run; and, of a run that did not end well, its word where it may be one of a
// refusal for the signed publication (empty where its closing text never names one).
bool DePublicacao(const ColunasDoLog& linha);
std::string_view CausaDaRecusa(const ColunasDoLog& linha);

// A version "a.b.c.d" in the order of its numbers; text that is no version sorts first.
using OrdemDaVersao = std::array<std::int32_t, 4>;
OrdemDaVersao OrdemDe(std::string_view versao);

// The most columns a line has, and a line cut at its tabs.
inline constexpr std::size_t kColunasDoLog = 8;
using PartesDoLog = std::array<std::string_view, kColunasDoLog>;

// The line from `inicio` to its line break (or to `fim`), cut at its tabs: the number of parts
// (past kColunasDoLog: too many, the first ones kept), and where the line ends.
std::size_t Corta(const char* inicio, const char* fim, PartesDoLog& partes, const char*& final);
// The columns from a line's `n` parts; false when they are not the log's. `sete`: it has the
// versions' columns.
bool MontaColunas(PartesDoLog& partes, std::size_t n, ColunasDoLog& colunas, bool& sete);
bool SeparaColunas(std::string_view linha, ColunasDoLog& colunas, bool& sete);

// "YYYY-MM-DD HH:MM:SS" as seconds since 1970, or nothing for a date that is none.
std::optional<std::int64_t> Segundos(std::string_view quando);
// A date and time of that shape (as a line's first column is) as seconds since 2000-01-01 (0 for
// any before), at little cost: a day or month out of range counts on into the next.
std::uint32_t SegundosDesde2000(std::string_view quando);

}  // namespace nucleo
