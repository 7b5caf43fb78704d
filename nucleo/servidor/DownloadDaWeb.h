#pragma once

// The program's download from a web server, and what its answers say of the file they carry.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "nucleo/diretorio/OrigemDaCopia.h"
#include "nucleo/servidor/CopiaDoServidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Http.h"

namespace nucleo {

inline bool Sucesso(int status) { return status >= 200 && status < 300; }

// A body that is not the file's own bytes: compressed, although the request asked for them as
// they are; and the refusal's text (with no full stop).
bool Codificado(const plataforma::RespostaHttp& resposta);
std::u16string Comprimido(const std::u16string& F, const plataforma::RespostaHttp& resposta);

// The state of the file an answer describes: its whole size (`recebidos`, the bytes that came,
// where the answer said none) and its Last-Modified.
plataforma::EstadoArquivo EstadoDe(const plataforma::RespostaHttp& resposta,
                                   std::uint64_t recebidos = 0);

// The download of `F` from `endereco` to the copy's destination, as CopiaDoServidor runs it: every
// request under `prazo`, the body never read past `maximo`, taken up where a dropped connection
// left it while the server's file is the one it began with. A file that changed meanwhile, or a
// resume that got nothing in time, is copied again from its beginning, once; the state of the file
// copied says when it changed (its end state differs). Once whole, what identifies the answer it
// came from goes to `origem`, which the caller reads only once the download has ended.
CopiaPedida::Baixa BaixaDaWeb(std::string endereco, std::u16string F, std::chrono::seconds prazo,
                              std::uint64_t maximo, std::shared_ptr<OrigemDaCopia> origem);

}  // namespace nucleo
