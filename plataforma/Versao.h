#pragma once

// The version a Windows program carries in its version resource (its file version, a.b.c.d).

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plataforma {

struct Versao {
  std::array<std::uint16_t, 4> partes{};
  auto operator<=>(const Versao&) const = default;
};

// "a.b.c.d".
std::u16string TextoDaVersao(const Versao& versao);
// The version written as "a.b.c.d", or with fewer parts (the rest are 0); nothing for any other
// text.
std::optional<Versao> LeVersao(std::u16string_view texto);

// The file version of the program's version resource; nothing for a file without one (no
// resource, not a Windows program) or one that cannot be read. On Windows, the system's own
// reading; elsewhere the reader below.
std::optional<Versao> VersaoDoArquivo(const std::filesystem::path& caminho);

// Fills `destino` with the bytes at `inicio`; false when they cannot all be had.
using LeBytes = std::function<bool(std::uint64_t inicio, std::span<std::uint8_t> destino)>;
// Our own reader of a PE file's version resource, for a file of `tamanho` bytes read through `le`.
// It follows no offset before checking it against the file and its headers, and walks the
// resource directory only three levels deep and a bounded number of entries wide.
std::optional<Versao> VersaoDePe(std::uint64_t tamanho, const LeBytes& le);

// Whether `arquivo` has a Windows program's headers: "MZ" at its start, and "PE\0\0" where the
// DOS header says they begin.
bool TemCabecalhosDePrograma(const std::filesystem::path& arquivo);

}  // namespace plataforma
