#pragma once

// The SHA-256 digest of a file, by the system's own hash (BCrypt on Windows, OpenSSL's libcrypto
// elsewhere).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace plataforma {

// The digest of the file's content, as 64 lowercase hexadecimal digits: of its first `maximo`
// bytes, at most (a file larger than it said it was is read no further). `aCadaBloco`, when given,
// is told of every block read (a sign of life on a slow share) and answers whether to go on; the
// error of ParadoAntes when it answers no.
Resultado<std::string> Sha256DoArquivo(const std::filesystem::path& caminho,
                                       const std::function<bool()>& aCadaBloco = {},
                                       std::uint64_t maximo = UINT64_MAX);
Erro ParadoAntes();
// The digest of `bytes`, in the same form.
Resultado<std::string> Sha256DoTexto(std::string_view bytes);

}  // namespace plataforma
