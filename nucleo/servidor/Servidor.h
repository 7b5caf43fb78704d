#pragma once

// The server as the update run sees it: the published program, what is published beside it, and
// the copy from it, every call with the server's deadline. It answers in the run's own terms (the
// published file is there and current or not, its copy done or refused with its reason), so the
// run never learns what kind of server it talks to: a directory reached as a path is one kind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/diretorio/OrigemDaCopia.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Resultado.h"

namespace nucleo {

// Why the published file cannot be copied from: its text, and whether the run counts it a failure
// of the copy (exit 1) rather than a refusal (exit 2).
struct Impedimento {
  std::u16string texto;
  bool daCopia = false;
  // The error's word for the log, where it has one.
  std::string_view causa = {};

  static Impedimento De(const Erro& erro, bool daCopia = false) {
    return {erro.descricao, daCopia, erro.causa};
  }
};

// A copy made whole: the size it must have when it is put in place, or nothing when what was
// published proved it whole already (its digest).
struct CopiaFeita {
  std::optional<std::uint64_t> tamanho;
  // The signed publication it is, when the settings hold a key.
  std::optional<AssinadaInstalada> assinada;
  // What identified the server's file it is a copy of, for the next start to tell it current;
  // nothing where that cannot be told surely (a file replaced while it was read).
  std::optional<OrigemDaCopia> origem;
};

class Servidor {
 public:
  virtual ~Servidor() = default;

  // The checks before anything is touched: the refusal that says whether the server, the file or
  // its reading is missing, or that the server did not answer in time.
  virtual Resultado<void> Confere() = 0;
  // Whether a local copy of state `local` (nothing: there is none) is the published file: the
  // file that `origem` (the record of what the copy came from, when the run that installed it kept
  // one) identifies, exactly; without a record, one of the same size and time, to two seconds. One
  // look at the server when it is; the refusal of the checks when the server cannot say. Under a
  // key, a copy that this local directory has no record of
  // (installed before the key, or by hand) or whose record's validity has passed is current only
  // when the signed statement is accepted and names its size and SHA-256; that publication is then
  // Confirmada, for the run to record.
  virtual Resultado<bool> Atual(const std::optional<plataforma::EstadoArquivo>& local,
                                const std::optional<OrigemDaCopia>& origem) = 0;
  virtual std::optional<AssinadaInstalada> Confirmada() const { return std::nullopt; }
  // Looks at what a copy starts from (the published file and its digest), before the run moves
  // anything; kept for the copy.
  virtual std::optional<Impedimento> Publicado() = 0;
  // Copies the published file to `destino` in the local directory, saying "<copiando> NN%" as it
  // goes, and checks the copy against what was published. Nothing when the server stopped
  // answering during the copy; the refusal's text (with no full stop) when the copy failed or is
  // not what was published.
  virtual std::optional<Resultado<CopiaFeita>> Copia(const std::filesystem::path& destino,
                                                     const std::u16string& copiando) = 0;
  // The text of a server that did not answer in time.
  virtual std::u16string NaoRespondeu() const = 0;
};

// What the workstation's directory recorded of the signed publication installed under the
// settings' key (nothing: none), or why it cannot be read. The run gives it, to be asked once when
// a check needs it: the server never reads the workstation's directory.
using RegistroDaAssinada = std::function<Resultado<std::optional<AssinadaInstalada>>()>;

// The server the parameters name, seen through `vista` while it is waited for: a web server where
// the settings give a web address, a directory otherwise.
std::unique_ptr<Servidor> AbreServidor(const Parametros& parametros, VistaAtualizacao& vista,
                                       RegistroDaAssinada registro);
std::unique_ptr<Servidor> AbreServidorEmDiretorio(const Parametros& parametros,
                                                  VistaAtualizacao& vista,
                                                  RegistroDaAssinada registro);
std::unique_ptr<Servidor> AbreServidorNaWeb(const Parametros& parametros, VistaAtualizacao& vista,
                                            RegistroDaAssinada registro);

// Whether the server's text is a web address (http:// or https://) rather than a path.
bool EhEnderecoDaWeb(std::u16string_view servidor);
// Whether it is plain http://, which protects nothing on the way.
bool EhHttpSemTls(std::u16string_view servidor);

// The deadline of each call on the server, in seconds, as the parameters give it.
int PrazoDe(const Parametros& parametros);

}  // namespace nucleo
