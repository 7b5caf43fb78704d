#pragma once

// What the server directory holds of one program: the published file and the backups that
// publications kept, each with its version, time, size and whether its bytes are still the ones
// published for it. What /versoes lists, /voltar chooses from, and the report's page shows.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Datas.h"
#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "nucleo/servidor/ResumosDosBackups.h"
#include "plataforma/Resultado.h"
#include "plataforma/Versao.h"

namespace nucleo {

// How a file's own bytes compare with the digest published for it; NaoLido: not read at all (not
// a regular file, not within the listing's bound, or a backup the report does not read), its
// reason in `motivo`.
enum class Conferencia { Confere, NaoConfere, SemResumo, Ilegivel, NaoLido };

// How long a listing may read the server's files, in deadlines of the settings: whatever a writer
// of the share puts there, no listing lasts longer.
inline constexpr int kPrazosDaListagem = 6;

struct VersaoNoServidor {
  std::u16string nome;
  // The published file itself; the others are backups.
  bool publicada = false;
  std::optional<plataforma::Versao> versao;
  // Nanoseconds since 1970-01-01 UTC.
  std::int64_t modificado = 0;
  std::uint64_t tamanho = 0;
  Conferencia conferencia = Conferencia::SemResumo;
  // Its own SHA-256, when `confere` asked for it and it could be read.
  std::string sha256;
  // The signed statement beside it (the published file's, or the one kept with a backup), read
  // with `confere`; nothing when there is none.
  std::optional<std::string> declaracao;
  // Why it was not read (NaoLido).
  std::u16string motivo;
};

// The published `arquivo` and its backups in `servidor`, newest first by each file's own time;
// with `confere`, each one read (no further than the size it had when listed) and its digest
// compared with the one published for it, until `ate`: what is not read by then is NaoLido. Only
// regular files are read at all; `backups` false reads none of the backups. `sinal` is called as
// the reading goes on (a sign of life for a deadline).
std::vector<VersaoNoServidor> LeVersoesNoServidor(
    const std::filesystem::path& servidor, const std::u16string& arquivo, bool confere,
    const std::function<void()>& sinal,
    std::chrono::steady_clock::time_point ate = std::chrono::steady_clock::time_point::max(),
    bool backups = true);

// The backup that going back publishes: the newest one of version `pedida`, or, without it, the
// newest one of a version older than the published one's (of other bytes, when the published one
// has no version; the newest backup, when nothing is published). When the backup found has not the
// bytes published for it, it is refused, never published. The error (lowercase, as a publication's
// texts go on) says why there is none.
Resultado<VersaoNoServidor> EscolheVolta(const std::vector<VersaoNoServidor>& versoes,
                                         const std::optional<plataforma::Versao>& pedida);

// `versoes` with what `assinante` signed for `arquivo` first, newest by the statement's number (its
// bytes the statement's), then the others in their order.
std::vector<VersaoNoServidor> PelaAssinatura(const std::vector<VersaoNoServidor>& versoes,
                                             const Assinante& assinante,
                                             const std::u16string& arquivo);

// "1.234.567 bytes".
std::u16string TamanhoEmBytes(std::uint64_t tamanho);
// "confere", "NÃO CONFERE", "sem resumo", "ilegível", "não lido (<motivo>)".
std::u16string TextoDaConferencia(Conferencia conferencia, const std::u16string& motivo = {});

// The list as /versoes prints it: a heading, then one aligned line for each file. With the
// settings' key `chave` (DER), each line says whether its statement is that key's and names its
// bytes ("assinada, número N"), there is none ("sem assinatura"), or it does not verify.
std::u16string TextoDasVersoes(const std::vector<VersaoNoServidor>& versoes,
                               const std::u16string& arquivo, const std::u16string& servidor,
                               const std::string& chave = {});

// The server's published version and its backups, as /versoes shows them: the text, and
// Atualizado when every file is whole, Falhou when one is not what was published for it or cannot
// be read, Recusado when there is no server directory or nothing of the program in it.
Conclusao ListaAsVersoes(const Parametros& parametros, VistaAtualizacao& vista);

// The server's published version and backups as the saved settings name them, read as /versoes
// reads them, without a word on the way; none when the settings name no server directory, or it
// does not answer in time.
std::vector<VersaoNoServidor> VersoesNoServidorDasConfiguracoes();

}  // namespace nucleo
