#pragma once

// The SHA-256 digest of a file, by the system's own hash (BCrypt on Windows, OpenSSL's libcrypto
// elsewhere).

#include <filesystem>
#include <functional>
#include <string>

#include "Resultado.h"

namespace plataforma {

// The digest of the file's whole content, as 64 lowercase hexadecimal digits. `aCadaBloco`, when
// given, is told of every block read (a sign of life on a slow share).
Resultado<std::string> Sha256DoArquivo(const std::filesystem::path& caminho,
                                       const std::function<void()>& aCadaBloco = {});

}  // namespace plataforma
