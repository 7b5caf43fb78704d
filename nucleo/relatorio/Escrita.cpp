/*
 * Checks bytes for well-formed UTF-8 and maps single characters to HTML entities, holding no
 * state, so Escrita can check a field first and then escape it byte by byte.
 */
#include "nucleo/relatorio/Escrita.h"

#include <cstdint>
#include <cstring>

namespace nucleo::escrita {

bool Utf8Valido(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII eight bytes at a look.
    if (bytes.size() - i >= 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, bytes.data() + i, 8);
      // A set top bit in any of the eight bytes sends the loop to the bytewise path; memcpy keeps
      // the unaligned read legal.
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could only begin overlong forms, so two-byte sequences need no range check below.
    const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > bytes.size()) return false;
    // Keeps the lead's payload bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
    std::uint32_t ponto = c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      ponto = ponto << 6 | (d & 0x3F);
    }
    if ((n == 3 && (ponto < 0x800 || (ponto >= 0xD800 && ponto <= 0xDFFF))) ||
        (n == 4 && (ponto < 0x10000 || ponto > 0x10FFFF))) {
      return false;
    }
    i += n;
  }
  return true;
}

// What a character becomes on the page; nothing for those that stand as they are.
std::string_view Escape(char c) {
  // The views point at literals, so they outlive the call.
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

}  // namespace nucleo::escrita
