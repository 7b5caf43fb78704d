#pragma once

// Text and paths: UTF-8 and UTF-16, paths as the program's text, and a Windows command line.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plataforma {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string DeUtf8(std::string_view texto);
// UTF-8 to UTF-16, or nothing when the bytes are not valid UTF-8.
std::optional<std::u16string> DeUtf8Estrito(std::string_view texto);
std::string ParaUtf8(std::u16string_view texto);

std::filesystem::path CaminhoDeTexto(std::u16string_view texto);
std::u16string TextoDeCaminho(const std::filesystem::path& caminho);
// The full path of `caminho`, from the working directory when it is relative.
std::filesystem::path CaminhoCompleto(const std::filesystem::path& caminho);
// The root directory of the current drive.
std::filesystem::path RaizAtual();

// The arguments as one Windows command line, each quoted so that CommandLineToArgvW (and the C
// runtime) read it back unchanged: blanks, quotes and backslashes before quotes included.
std::u16string LinhaDeComando(std::span<const std::u16string> argumentos);

}  // namespace plataforma
