#pragma once

// The local directory of one program: its copy, its backups, the files a run keeps there (the new
// copy on its way in, the record of a run in progress, the lock), and the repair of a run cut
// short.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/diretorio/AssinadasInstaladas.h"
#include "nucleo/diretorio/Backups.h"
#include "nucleo/diretorio/OrigemDaCopia.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Relogio.h"
#include "plataforma/Resultado.h"
#include "plataforma/Trava.h"

namespace nucleo {

// The name a copy of `arquivo` gets while it is on its way in, in the local directory.
std::u16string NomeTemporario(std::u16string_view arquivo);
// The record a run keeps in the local directory while the program is away from its place, so that
// the next start can put it back if the run is cut short.
std::u16string NomeRegistro(std::u16string_view arquivo);
// The list of the backups the runs made of `arquivo`, the only ones that pruning may delete.
std::u16string NomeRol(std::u16string_view arquivo);
// The lock file that keeps two runs out of one local directory.
inline constexpr std::u16string_view kNomeTrava = u"Atualizador.trava";

// `nome` in the directory `diretorio`, both as the program's text.
std::filesystem::path CaminhoEm(const std::u16string& diretorio, const std::u16string& nome);
// A file name that holds a path, or that names a directory itself.
bool NomeComCaminho(std::u16string_view nome);

class DiretorioLocal {
 public:
  DiretorioLocal(std::u16string nlocal, std::u16string F);

  const std::filesystem::path& Local() const { return local_; }
  const std::filesystem::path& Temporario() const { return temporario_; }
  const std::filesystem::path& Registro() const { return registro_; }
  const std::filesystem::path& ArquivoTrava() const { return trava_; }
  std::filesystem::path Em(const std::u16string& nome) const { return CaminhoEm(nlocal_, nome); }

  // The backup names of the program now in the directory, oldest first. Another program whose
  // name agrees up to its last four characters ("Calvorina.dll") has backups of the same names.
  std::vector<std::pair<OrdemBackup, std::u16string>> Backups() const;
  // Those of them that the runs of this program made, as its list names them: the only ones
  // that may be deleted. When the list begins, the backups already there are taken in, unless a
  // program of such an agreeing name is in the directory too (they may then be its own).
  std::vector<std::pair<OrdemBackup, std::u16string>> BackupsProprios() const;
  // Adds a backup just made to the list; takes it off again once it is back under the program's
  // name. Keeps on the list only `restantes` (after pruning).
  void AnotaBackup(const std::u16string& nome) const;
  void EsqueceBackup(const std::u16string& nome) const;
  void MantemNoRol(const std::vector<std::u16string>& restantes) const;
  // Keeps the `manter` newest of the backups this program's runs made, and never `feito`, the one
  // just made; deletes the others. Answers how many it deleted.
  std::size_t Poda(int manter, const std::optional<std::filesystem::path>& feito) const;
  // A backup name for the moment `agora` that comes after every backup of that second already
  // there, so that the order of the names is the order of the runs, whatever was pruned.
  std::filesystem::path NovoBackup(const plataforma::DataHora& agora) const;

  // The record of the signed publications installed here: what was installed under the key
  // `chave` (as the settings give it), nothing when nothing was. A record that cannot be read, or
  // holds what the program never writes, is the refusal of every signed run (a sentence that names
  // it and says how to reset it): never read as nothing, which would let an older publication in.
  Resultado<std::optional<AssinadaInstalada>> AssinadaSob(std::u16string_view chave) const;
  // After a run cut once its new program stood in place but before all about it was written, the
  // record may still name the publication before it: each key keeps its number (none older is
  // taken) with a validity already ended, so that the next start proves the program in place
  // against the statement before it takes it as current.
  Resultado<void> PoeAssinadasAProva() const;
  // Notes that `instalada`, signed by `chave`, is in place, keeping every other key's line (never a
  // lower number than the one noted): a new name, then a rename, flushed.
  Resultado<void> AnotaAssinada(std::u16string_view chave,
                                const AssinadaInstalada& instalada) const;

  // What identified the server's file that the copy of state `local` came from, as the run that
  // installed it recorded it; nothing without such a record, or with one of another copy.
  std::optional<OrigemDaCopia> Origem(const plataforma::EstadoArquivo& local) const;
  // Records `origem` for the copy now in the program's place; without it (or where the copy cannot
  // be looked at), removes the record, which would name another copy. A record that cannot be
  // written costs only the exact check: the next start compares the copy's own size and time.
  void AnotaOrigem(const std::optional<OrigemDaCopia>& origem) const;

  // What a run that failed left: the new copy goes, and the backup `backup` (the previous version)
  // goes back under the program's name, and the record with it. Where the backup cannot go back,
  // the record stays, and the next start puts it back.
  Resultado<void> Desfaz(const std::optional<std::filesystem::path>& backup) const;

  // Writes, durably, the record that the program is away under the backup name `backup` (empty
  // when there was no local copy to move aside). A record that stands already is stale: one that a
  // run cut short left was mended under the lock before.
  Resultado<void> GravaRegistro(const std::u16string& backup) const;

  // Puts the new copy, under the temporary name, in the program's place once it is found to have
  // `tamanho` bytes (any, without it). The record stays until Encerra: what is written about the
  // new program (its origin, its signed publication) is written while a cut run is still repaired.
  // On failure the new copy and the record stay, for the run to undo what it did.
  Resultado<void> Instala(std::optional<std::uint64_t> tamanho) const;
  // Lets go of the record of an installation that is whole, with all that is written about it.
  void Encerra() const;

  // What a repair did: its text, and whether the program is whole in its place again. When the
  // previous version could not be put back, its record stays and nothing else may be done here.
  struct Reparo {
    std::u16string texto;
    bool restaurou = true;
  };
  // Finishes what a run cut short left: the program back in place, no temporary copy, no record.
  // Where the new program was in place already, it stays, and the record of the signed
  // publications is put to the proof (see PoeAssinadasAProva). Must hold the lock.
  std::optional<Reparo> Repara() const;

 private:
  const std::u16string nlocal_;
  const std::u16string F_;
  const std::filesystem::path local_;
  const std::filesystem::path temporario_;
  const std::filesystem::path registro_;
  const std::filesystem::path trava_;
  const std::filesystem::path rol_;

  std::vector<std::u16string> LeRol() const;
};

// The lock on `arquivo`, trying again every 100 ms for `espera` while another process holds it
// (`esperando` is told once, when it is found held, and `desistir` asks whether to stop now). A
// lock that cannot be had at all (a directory this user may not write to, a file system without
// locks) is never another process: the answer is then no lock, and the caller goes on without it.
// Past `espera`, the error `ocupada`.
Resultado<std::optional<plataforma::Trava>> EsperaTrava(const std::filesystem::path& arquivo,
                                                        std::chrono::milliseconds espera,
                                                        const std::function<void()>& esperando,
                                                        const std::function<bool()>& desistir,
                                                        const std::u16string& ocupada);

// The lock on the local directory `dir` of the program `F`, off the face's thread, waiting for
// another run that holds it for `espera` ("Aguardando outra atualização do F...", through
// `mostra`). Where the lock cannot be had at all (a directory this user may not write to, a file
// system without locks), before the wait or during it, that is never another run: no run of this
// user could change the directory either, or none could lock it, and the run goes on without it.
Resultado<std::optional<plataforma::Trava>> TravaComEspera(
    VistaAtualizacao& vista, const DiretorioLocal& dir, std::chrono::milliseconds espera,
    const std::u16string& F, const std::function<void(const std::u16string&)>& mostra);

// The local copy of the program the parameters name, or nothing when they name none (an empty file
// name or directory, a name that holds a path).
std::optional<std::filesystem::path> CopiaLocal(const Parametros& parametros);

// Puts the program back in place where a run on these parameters was cut short (a power cut, a
// killed process) and tells what it did; nothing when there was nothing to repair, or when a run
// in progress holds the directory (that run repairs it itself).
std::optional<DiretorioLocal::Reparo> ReparaInterrompida(const Parametros& parametros);

}  // namespace nucleo
