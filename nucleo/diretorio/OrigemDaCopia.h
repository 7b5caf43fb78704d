#pragma once

// What identified the server's file that the local copy came from, kept beside it by the run that
// installed it: the server file's size and time exactly as the server gave them and, from a web
// server, the answer's validators. A current start compares the server's file with it, never with
// the local copy's own time, which a writer of the share could bring near by moving the server
// file's time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/Arquivos.h"
#include "plataforma/Http.h"
#include "plataforma/Resultado.h"

namespace nucleo {

struct OrigemDaCopia {
  std::optional<std::uint64_t> tamanho;
  // In nanoseconds since 1970-01-01 UTC: a share's modification time, or a web server's
  // Last-Modified as read.
  std::optional<std::int64_t> modificado;
  // A web server's entity tag and Last-Modified, as sent.
  std::string etag;
  std::string data;
  bool operator==(const OrigemDaCopia&) const = default;
};

// The record's name beside the program `arquivo` in the local directory.
std::u16string NomeOrigem(std::u16string_view arquivo);

// The record as text, for the local copy of state `local`, and read back: nothing when the text
// is not one this program writes, or was written for another copy than one of state `local` (a
// copy put there by hand, or by an updater that kept no such record).
std::string TextoDaOrigem(const OrigemDaCopia& origem, const plataforma::EstadoArquivo& local);
std::optional<OrigemDaCopia> OrigemDoTexto(std::string_view texto,
                                           const plataforma::EstadoArquivo& local);

// Whether an entity tag is strong (a weak one, "W/...", names the content only roughly).
inline bool EtagForte(std::string_view etag) { return !etag.empty() && !etag.starts_with("W/"); }

// What a current start compares, on each kind of server:
//
// whether a local copy of state `local` is the server's file of state `servidor`: the same size,
// and the same time to two seconds (as FAT, some shares and web servers keep it).
bool MesmoArquivo(const plataforma::EstadoArquivo& local,
                  const plataforma::EstadoArquivo& servidor);
// Whether a local copy of state `local` is the share's file of state `servidor`: exactly the file
// the record `origem` names, where the run that installed it recorded a share's file; by its own
// size and time otherwise (MesmoArquivo).
bool CopiaDoArquivo(const plataforma::EstadoArquivo& local,
                    const std::optional<OrigemDaCopia>& origem,
                    const plataforma::EstadoArquivo& servidor);
// Whether a local copy of state `local` is the file the server's answer `r` describes: exactly
// the file of the answer `origem` records, where the run that installed it recorded a web
// server's (its strong entity tag first, its exact time where there is none); by its own size and
// time, to two seconds, otherwise.
bool CopiaDaResposta(const plataforma::EstadoArquivo& local,
                     const std::optional<OrigemDaCopia>& origem, const plataforma::RespostaHttp& r);

}  // namespace nucleo
