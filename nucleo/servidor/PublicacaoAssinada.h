#pragma once

// A signed publication: the statement beside the published program, "F.assinatura", that only
// the administrator's private key can make, and what a workstation that holds the public key
// accepts of it. The statement is a few lines of UTF-8 text, all of them signed but the last,
// which holds the signature:
//
//   Atualizador publicação assinada
//   formato: 1
//   arquivo: Calvorina.exe
//   tamanho: 1234944
//   sha256: <64 hexadecimal digits>
//   versao: 2.5.0.0                  (when the program has one)
//   publicada: 2026-12-17T15:20:11Z
//   numero: 1797520811
//   validade: 2027-01-16T15:20:11Z   (with /validade)
//   assinatura: <base64 of the DER signature of every line above, their line breaks included>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plataforma/Resultado.h"
#include "plataforma/Versao.h"

namespace nucleo {

// A statement is small: one larger than this is not one, and is never read whole.
inline constexpr std::size_t kDeclaracaoMaxima = 8 * 1024;
// How far ahead of this machine's clock a statement may be dated (clocks of a fleet drift, and a
// time zone set wrong is hours off), in seconds.
inline constexpr std::int64_t kFolgaDoFuturo = 24 * 3600;

struct Declaracao {
  std::u16string arquivo;
  std::uint64_t tamanho = 0;
  std::string sha256;
  std::optional<plataforma::Versao> versao;
  // Seconds since 1970-01-01 UTC.
  std::int64_t publicada = 0;
  // Higher than every earlier publication's under the same key.
  std::uint64_t numero = 0;
  std::optional<std::int64_t> validade;
};

std::u16string NomeDeclaracao(std::u16string_view arquivo);

// The lines that are signed.
std::string CorpoDaDeclaracao(const Declaracao& declaracao);
// The whole file: the lines signed, then the signature's.
std::string TextoDaDeclaracao(const std::string& corpo, std::string_view assinatura);

// A statement as read: its fields, the bytes signed, and the signature. Nothing when the text is
// not a statement of this format (too large, a line out of place, a field that does not read).
struct DeclaracaoLida {
  Declaracao declaracao;
  std::string corpo;
  std::string assinatura;
};
std::optional<DeclaracaoLida> LeDeclaracao(std::string_view texto);

// "2026-12-17T15:20:11Z" for seconds since 1970-01-01 UTC, and back.
std::string DataUtc(std::int64_t segundos);
std::optional<std::int64_t> DeDataUtc(std::string_view texto);

// The public key of the settings' Chave (base64 of its SubjectPublicKeyInfo), or the refusal that
// every run then ends with: "A chave das configurações (Chave) não pôde ser lida: <reason>."
Resultado<std::string> ChaveDasConfiguracoes(std::u16string_view chave);

// /chave: a new key pair, the private key to `arquivo` (created new, its owner's alone), the
// public key's settings line printed and written to "<arquivo>.pub". The text to show, and whether
// the key was written.
struct ChaveGerada {
  bool gravada = false;
  std::u16string texto;
};
ChaveGerada GeraChave(const std::u16string& arquivo);

// The administrator's side of a signed publication: the private key of /assinar, and the
// statements it signs.
class Assinante {
 public:
  // The key in the file `arquivo` (PEM PKCS#8), read and checked; the refusal (lowercase, as a
  // publication's texts go on after "Publicação do F: ") when it cannot be used.
  static Resultado<Assinante> Le(const std::u16string& arquivo);
  // Whether `texto` is a statement that this key signed; the statement when it is.
  std::optional<Declaracao> DestaChave(const std::optional<std::string>& texto) const {
    return Minha(texto);
  }
  // Whether `anterior`, the statement in place, is this key's for this very file, with no end.
  bool EmVigor(const std::optional<std::string>& anterior, const std::u16string& arquivo,
               const std::string& sha256, std::uint64_t tamanho) const;
  // `declaracao` with this moment's time, numbered past `anterior` when that one is this key's
  // (so that a clock set back never lowers the number), and `validade` days of validity (0: no
  // end); the statement's text, signed.
  Resultado<std::string> Assina(Declaracao& declaracao, const std::optional<std::string>& anterior,
                                int validade) const;

 private:
  Assinante(std::string privada, std::string publica)
      : privada_(std::move(privada)), publica_(std::move(publica)) {}
  // Whether `texto` is a statement that this key signed; the statement when it is.
  std::optional<Declaracao> Minha(const std::optional<std::string>& texto) const;

  std::string privada_;
  std::string publica_;
};

// The refusal (lowercase, as a publication's texts go on) of signing on from `declaracao`, the
// statement in place, when it is this key's and dated more than kFolgaDoFuturo after this clock:
// its number would be carried on, and the workstations refuse it. Nothing otherwise.
std::optional<std::u16string> NoFuturo(const Assinante& assinante,
                                       const std::optional<std::string>& declaracao);

// "assinatura (número N[, válida até D])".
std::u16string TextoDaAssinatura(const Declaracao& declaracao);

// What a workstation holding `chave` (DER) accepts: a statement for `arquivo`, signed by that key,
// numbered at least `minimo`, still valid at `agora` (seconds since 1970-01-01 UTC) and dated no
// more than kFolgaDoFuturo after it. The
// refusal's text (a sentence of its own) when it is not; `texto` is nothing when there is no
// statement.
Resultado<Declaracao> ConfereDeclaracao(const std::optional<std::string>& texto,
                                        const std::string& chave, const std::u16string& arquivo,
                                        std::uint64_t minimo, std::int64_t agora);

}  // namespace nucleo
