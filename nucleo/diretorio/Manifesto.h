#pragma once

// A program of many files, one version of it: the manifest "F.manifesto" that names every file of
// the program's directory with its size and SHA-256. In UTF-8, a line each, sorted by path:
//   Manifesto do Atualizador 1
//   <SHA-256: 64 lowercase hex digits>  <size in bytes>  <path from the program's directory>
// The path's parts are separated by "/" and it runs to the end of its line (blanks included).
// A manifest comes from the server, where anyone who writes the share may have put it: it is read
// within a bound, and refused whole where any line could name a place outside the program's
// directory, or where two lines would name one file on Windows (which ignores case, and the dots
// and blanks that end a name).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/Resultado.h"

namespace nucleo {

// How much of a manifest is read, and how many files it may name: far more than any program has.
inline constexpr std::size_t kLimiteManifesto = std::size_t{8} << 20;
inline constexpr std::size_t kArquivosDoManifesto = 100'000;

struct ArquivoDoManifesto {
  // UTF-8, its parts separated by "/".
  std::string caminho;
  std::uint64_t tamanho = 0;
  // In lowercase hexadecimal.
  std::string sha256;

  bool operator==(const ArquivoDoManifesto&) const = default;
};

struct Manifesto {
  // Sorted by path, each path once.
  std::vector<ArquivoDoManifesto> arquivos;

  // The sum of the files' sizes.
  std::uint64_t Total() const;
  // The file at `caminho`, or nothing.
  const ArquivoDoManifesto* Acha(std::string_view caminho) const;

  bool operator==(const Manifesto&) const = default;
};

// The name of the manifest of the program whose main file is `arquivo`.
std::u16string NomeManifesto(std::u16string_view arquivo);

// Why `caminho` cannot be a file of the program's directory (absolute, a drive, "..", an empty
// part, a character or a name Windows refuses, not UTF-8); nothing when it can.
std::optional<std::u16string> CaminhoRecusado(std::string_view caminho);

// The manifest's text, its files sorted by path. Every path must pass CaminhoRecusado.
std::string TextoDoManifesto(Manifesto manifesto);

// The manifest in `texto` (at most kLimiteManifesto bytes), or why it is refused: the first line
// at fault, with its number.
Resultado<Manifesto> LeManifesto(std::string_view texto);

// Where the manifest's path `caminho` stands under `raiz`.
std::filesystem::path NoDiretorio(const std::filesystem::path& raiz, std::string_view caminho);

// The manifest of every regular file under `diretorio`, read as it stands: what a publication of
// that directory would publish. Refused, saying which, where a file is a link, a device or a pipe,
// where a path fails CaminhoRecusado, or where there is no file at all; links are never followed.
Resultado<Manifesto> ManifestoDoDiretorio(const std::filesystem::path& diretorio);

}  // namespace nucleo
