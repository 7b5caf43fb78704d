#pragma once

// The server directory as a publication writes it: one publication at a time (its lock), the new
// copy under a name of its own, read back, put in the published one's place in one step for the
// workstations with the previous version kept as a backup, the digest beside it, and the server's
// backups beyond those to keep. Every call has the server's deadline; the answers are what the
// publication tells, not paths.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Resultado.h"
#include "plataforma/Trava.h"
#include "plataforma/Versao.h"

namespace nucleo {

// How long a publication waits for another one on the same server directory.
inline constexpr std::chrono::seconds kEsperaOutraPublicacao{60};
// How far past the published file's time a publication's time is, at least: past the two seconds
// within which a workstation takes two times for one.
inline constexpr std::chrono::seconds kFolgaDaPublicacao{3};
// The lock file that keeps two publications out of one server directory.
inline constexpr std::u16string_view kNomeTravaPublicacao = u"Atualizador.publicacao";

class DiretorioDePublicacao {
 public:
  DiretorioDePublicacao(const Parametros& parametros, VistaAtualizacao& vista);

  // Whether the directory is there; the refusal (lowercase, as a publication's texts go on after
  // "Publicação do F: ") when it is not or did not answer.
  Resultado<void> Confere();
  // The same, and that the program is not published there as many files: one file over them
  // would have workstations run it beside the other version's.
  Resultado<void> ConfereUmArquivo();
  // The lock of publications in this directory, held from here until this object goes, waiting
  // for another publication that holds it ("Aguardando outra publicação do F...").
  Resultado<void> TomaTrava();
  // `origem` copied to the publication's own name, flushed; nothing when the server stopped
  // answering. The state of the file it read, to tell one written during the copy.
  std::optional<Resultado<plataforma::OrigemLida>> Envia(const std::filesystem::path& origem,
                                                         const std::u16string& copiando);
  // `bytes` written to the publication's own name, flushed (a small file made here: a manifest);
  // nothing when the server stopped answering.
  std::optional<Resultado<void>> EnviaTexto(std::string bytes);
  // The SHA-256 of the copy sent, read back from the server; nothing when it did not answer.
  std::optional<Resultado<std::string>> ResumoDoEnviado();
  // The copy sent gets the publication's own time, at least kFolgaDaPublicacao past the published
  // file's, so that no workstation takes a new build of the same size for the one it has.
  // Nothing when the server did not answer.
  std::optional<Resultado<void>> DataDaPublicacao();
  // The version of the published file (nothing when it has none or the server did not answer).
  std::optional<plataforma::Versao> VersaoPublicada();
  // The copy sent in the published one's place, tried again while workstations hold the file
  // ("Aguardando as estações que estão copiando o F...") for up to six deadlines. The backup that
  // keeps the previous version (empty at the first publication); nothing when the server stopped
  // answering.
  std::optional<Resultado<std::filesystem::path>> Troca();
  // The digest published beside the published file, when there is one that can be read.
  std::optional<std::string> ResumoPublicado();
  // Notes `resumo`, the digest that was published for the version now kept as `backup`, in the
  // list of the backups' digests, which keeps only the backups still there.
  void AnotaResumoDoBackup(const std::filesystem::path& backup,
                           const std::optional<std::string>& resumo);
  // Whether `arquivo` stands in this directory or below it (by the directories' own identity, up
  // from its own by ".."); nothing when the server did not answer.
  std::optional<bool> Contem(const std::filesystem::path& arquivo);
  // The signed statement beside the published file, when there is one that can be read.
  std::optional<std::string> DeclaracaoPublicada();
  // The statement kept beside the server's backup `backup` (its name with ".assinatura"; the
  // published file's, for its own name), when there is one that can be read.
  std::optional<std::string> DeclaracaoDoBackup(const std::u16string& backup);
  // Keeps `texto`, the statement that was published for the version now kept as `backup`, beside
  // it: going back signs only bytes that the key signed before. Nothing is said when it cannot be
  // written (going back with the key then refuses that backup).
  void GuardaDeclaracaoDoBackup(const std::filesystem::path& backup, const std::string& texto);
  // Writes the signed statement beside the published file (empty: removes the one there, which
  // would describe another file); nothing when the server did not answer.
  std::optional<Resultado<void>> GravaDeclaracao(const std::string& texto);
  // Writes the digest beside the published file; nothing when the server did not answer.
  std::optional<Resultado<void>> GravaResumo(const std::string& resumo);
  // Keeps the `manter` newest of the server's backups that publications made, never `feito`.
  // Answers how many it deleted (none when the server did not answer).
  std::size_t Poda(int manter, const std::filesystem::path& feito);
  // What stands published under the program's name, as the file given compares with it.
  enum class JaPublicado { Nada, Outro, Este };
  // Whether the file of digest `resumo` and size `tamanho` is the one published already (its size,
  // then its own digest); nothing when the server did not answer.
  std::optional<JaPublicado> Compara(const std::string& resumo, std::uint64_t tamanho);
  // What is left of a copy sent that is not published.
  void ApagaEnviado();
  // The text of a server that did not answer in time.
  std::u16string NaoRespondeu() const;

 private:
  void Mostra(const std::u16string& texto);

  VistaAtualizacao& vista_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const std::chrono::seconds prazo_;
  // The server directory, seen as the directory of the published program and its backups.
  const DiretorioLocal servidor_;
  const std::filesystem::path publicando_;
  std::optional<plataforma::Trava> trava_;
};

}  // namespace nucleo
