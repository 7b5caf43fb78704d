#pragma once

// Private-profile (INI) files: the system's own calls on Windows, our reader and writer elsewhere.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace plataforma {

// Room for a value read from a profile, its terminating null included.
inline constexpr std::size_t kTamanhoBufferPerfil = 2048;

// The value of `chave` in `secao`, or `padrao` when the file, the section or the key is missing.
// At most kTamanhoBufferPerfil - 1 characters are delivered.
std::u16string LePerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                        std::u16string_view chave, std::u16string_view padrao);

// Sets `chave` in `secao` to `valor`, creating the file, the section or the key as needed.
Resultado<void> GravaPerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                            std::u16string_view chave, std::u16string_view valor);

}  // namespace plataforma
