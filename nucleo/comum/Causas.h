#pragma once

// How a run or a command ended, as a short and stable word: the log's last column, which the
// fleet's report and whoever reads the log with awk classify by. The closing sentences are for
// people; these are what is read back. A word here never changes its meaning: old logs keep it.

#include <string_view>

namespace nucleo::causa {

// A workstation's run.
inline constexpr std::string_view kAtualizado = "atualizado";
inline constexpr std::string_view kAtual = "atual";
// Refused before anything was touched (the settings, the local directory, the server).
inline constexpr std::string_view kRecusado = "recusado";
// Failed once its checks had passed; the previous version was kept where there was one.
inline constexpr std::string_view kFalhou = "falhou";
// Refused for the signed publication (none, another key's, another file's, older than the one in
// place): what a writer of the share would cause.
inline constexpr std::string_view kRecusadoAssinatura = "recusado-assinatura";
// The signed publication is past its validity: the administrator's to renew.
inline constexpr std::string_view kRecusadoValidade = "recusado-validade";
// The signed publication is dated in the future: a clock is wrong.
inline constexpr std::string_view kRecusadoData = "recusado-data";
// The copy does not match the signed publication, or the digest published beside the file.
inline constexpr std::string_view kCopiaNaoConfere = "copia-nao-confere";
inline constexpr std::string_view kResumoNaoConfere = "resumo-nao-confere";
// Updated, or current, and then the program could not be started (/executar).
inline constexpr std::string_view kAtualizadoSemInicio = "atualizado-sem-inicio";
inline constexpr std::string_view kAtualSemInicio = "atual-sem-inicio";
// The program to start was not in the local directory.
inline constexpr std::string_view kSemPrograma = "sem-programa";
// A run cut short, mended at the next start: the previous version back, or not.
inline constexpr std::string_view kReparado = "reparado";
inline constexpr std::string_view kReparoFalhou = "reparo-falhou";

// The administrator's publications (/publicar, /voltar).
inline constexpr std::string_view kPublicado = "publicado";
inline constexpr std::string_view kVoltou = "voltou";
// The file given was the one published already (its statement renewed, or nothing done).
inline constexpr std::string_view kJaPublicado = "ja-publicado";
inline constexpr std::string_view kPublicacaoRecusada = "publicacao-recusada";
inline constexpr std::string_view kPublicacaoFalhou = "publicacao-falhou";

// Whether the word is a publication's, not a workstation's run.
constexpr bool DePublicacao(std::string_view c) {
  return c == kPublicado || c == kVoltou || c == kJaPublicado || c == kPublicacaoRecusada ||
         c == kPublicacaoFalhou;
}

// Whether the word is one the signatures' alarm counts: what a writer of the share causes.
constexpr bool DeAssinatura(std::string_view c) {
  return c == kRecusadoAssinatura || c == kCopiaNaoConfere;
}

}  // namespace nucleo::causa
