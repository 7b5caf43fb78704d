#pragma once

// What every kind of server shares: what was published beside the program (its digest or, under
// the settings' key, its signed statement), read wherever the kind reads it, and the check of a
// copy against it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/servidor/Servidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Resultado.h"

namespace nucleo {

// Reads the first `maximo` bytes of the file `nome` published beside the program: nothing when
// there is no such file. It runs on a thread of its own, and must own everything it uses.
using LeituraDoServidor = std::function<Resultado<std::optional<std::string>>(
    const std::u16string& nome, std::size_t maximo)>;

// What was published for the file: its digest, and, under a key, the signed publication's number.
struct Publicado {
  std::string sha256;
  std::optional<std::uint64_t> numero;
  // The size signed, under a key: the copy reads no further.
  std::optional<std::uint64_t> tamanho;
  // The end of the signed publication's validity, in seconds since 1970-01-01 UTC.
  std::optional<std::int64_t> validade;
  bool operator==(const Publicado&) const = default;
};

// Reads what was published for the file and checks it. A value: it may be copied to a thread.
class LeitorDoPublicado {
 public:
  LeitorDoPublicado(LeituraDoServidor le, std::string chave, std::u16string F,
                    std::uint64_t minimo);

  bool Assinado() const { return !chave_.empty(); }
  // Nothing when nothing is published beside it (without a key only); the refusal's text, a
  // sentence of its own, when what is there cannot be read or, with a key, is not accepted.
  Resultado<std::optional<Publicado>> operator()() const;

 private:
  LeituraDoServidor le_;
  std::string chave_;
  std::u16string F_;
  std::uint64_t minimo_;
};

class ServidorComPublicado : public Servidor {
 public:
  ServidorComPublicado(const Parametros& parametros, VistaAtualizacao& vista,
                       RegistroDaAssinada registro);

  std::u16string NaoRespondeu() const override;
  std::optional<AssinadaInstalada> Confirmada() const override { return confirmada_; }

 protected:
  std::chrono::seconds Prazo() const { return std::chrono::seconds(prazo_); }
  std::u16string FalhaNaCopia(const Erro& erro) const;
  std::u16string AlteradoNoServidor() const;
  // The settings' key (DER), empty without one; the refusal of one that cannot be read. Read once.
  const Resultado<std::string>& Chave();
  // What the local directory's record holds under the settings' key; its refusal when it cannot
  // be read. Read once.
  const Resultado<std::optional<AssinadaInstalada>>& Registro();
  // The reader of what is published, for this run (the local directory's record under the key,
  // which must have been read).
  LeitorDoPublicado NovoLeitor(LeituraDoServidor le);
  // Atual's rule under a key, for a local copy of state `local` that has the server file's size
  // and time: true when the record says its publication is installed and still valid, or when the
  // statement that `le` reads is accepted and is of this very copy (Confirmada then says it).
  Resultado<bool> AtualSobAChave(const plataforma::EstadoArquivo& local, LeituraDoServidor le);
  // What a copy checked against `publicado_` installs under the key.
  std::optional<AssinadaInstalada> AssinadaDoPublicado() const;
  // The bound of the copy: the size signed, when a statement was read; never a link.
  plataforma::LimiteDaCopia Limite() const;
  // The refusal of a copy of `tamanho` bytes (the size signed, where there is one) that the local
  // disk has no room for; nothing when it has, or cannot tell.
  std::optional<Impedimento> ConfereEspaco(std::uint64_t tamanho) const;

  // Whether the new copy, as it stands on the local disk, has the published digest. One that does
  // not may still be a publication whole that replaced both files during the copy: what was
  // published is read again, and a changed one that it matches is that publication's. A
  // publication writes its digest just after the file: while `publicando` says one is under way,
  // or where the copy read another file than the one looked at (`substituido`), it is read again
  // until it changes, for up to one deadline.
  Resultado<void> ConfereResumo(const std::filesystem::path& copia, bool substituido, bool mudou,
                                std::function<bool()> publicando);
  // The copy `copiou` made to `destino` of a file whose state was `antes` when it was looked at,
  // checked against what was published (see ConfereResumo), in the terms of Servidor::Copia;
  // `origem` identifies the file copied, where it did not change during the copy.
  std::optional<Resultado<CopiaFeita>> CopiaConferida(
      const std::optional<Resultado<plataforma::OrigemLida>>& copiou,
      const std::filesystem::path& destino, const plataforma::EstadoArquivo& antes,
      std::function<bool()> publicando, const OrigemDaCopia& origem);

  VistaAtualizacao& vista_;
  const RegistroDaAssinada registroDaAssinada_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const Parametros parametros_;
  // What was published for the file (when anything is), and how it is read again.
  std::optional<nucleo::Publicado> publicado_;
  std::optional<LeitorDoPublicado> leitor_;

 private:
  // Seconds the server has to answer a call.
  const int prazo_;
  std::optional<Resultado<std::string>> chave_;
  std::optional<Resultado<std::optional<AssinadaInstalada>>> registro_;
  std::optional<AssinadaInstalada> confirmada_;
};

// The server's address as it may be shown: without a user and password written in it.
std::u16string ServidorParaMostrar(const std::u16string& servidor);

}  // namespace nucleo
