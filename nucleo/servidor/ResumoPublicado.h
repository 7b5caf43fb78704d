#pragma once

// The digest an administrator may publish beside the server's program, "F.sha256": as sha256sum
// writes it, or as certutil and PowerShell print it, in UTF-8, ANSI or UTF-16 with its mark.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace nucleo {

// How much of a digest file is read: far more than any digest needs.
inline constexpr std::size_t kLimiteResumo = 64 * 1024;

// The name of the digest file of `arquivo`.
std::u16string NomeResumo(std::u16string_view arquivo);

// The first word of 64 hexadecimal digits in the file's text, in lowercase; nothing when there is
// none.
std::optional<std::string> ResumoDoTexto(std::string_view bytes);

// The digest published in `caminho`; nothing when there is no such file; an error, with its
// reason, when it cannot be read or holds no digest.
Resultado<std::optional<std::string>> LeResumoPublicado(const std::filesystem::path& caminho);
// The same, of the first kLimiteResumo bytes of a digest file read from wherever it is published.
Resultado<std::optional<std::string>> ResumoDoLido(
    const Resultado<std::optional<std::string>>& lido);

}  // namespace nucleo
