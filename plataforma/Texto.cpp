// UTF-8 and UTF-16 conversions and Windows command lines, the same on every system.

#include <optional>
#include <string>
#include <string_view>

#include "plataforma/Texto.h"

namespace plataforma {
namespace {

// Converts text one code point at a time: UTF-8 is decoded by one shared routine, which moves the
// index only on success, and its callers decide whether a bad sequence ends the conversion or is
// replaced. The way back joins surrogate pairs before encoding. The command line builder stands
// apart and works on UTF-16 units.
constexpr char32_t kSubstituto = 0xFFFD;

// Decodes one UTF-8 sequence at `i`; nothing when it is malformed, overlong or a surrogate.
std::optional<char32_t> DecodificaUm(std::string_view t, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(t[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  // The least value that needs this length: C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  char32_t minimo = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
    minimo = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
    minimo = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
    minimo = 0x10000;
  } else {
    // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
    return std::nullopt;
  }
  // The last byte needed must exist: E2 82 alone at index 0 gives 0 + 2 >= 2, and is refused.
  if (i + static_cast<std::size_t>(extra) >= t.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(t[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Six bits from each continuation byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

void Acrescenta(std::u16string& saida, char32_t cp) {
  if (cp < 0x10000) {
    saida.push_back(static_cast<char16_t>(cp));
  } else {
    // Twenty bits are left, ten for each surrogate: U+1F600 becomes 0xF600, then D83D and DE00.
    cp -= 0x10000;
    saida.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    saida.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::optional<std::u16string> DeUtf8Estrito(std::string_view texto) {
  std::u16string saida;
  saida.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size();) {
    const auto cp = DecodificaUm(texto, i);
    if (!cp) return std::nullopt;
    Acrescenta(saida, *cp);
  }
  return saida;
}

std::u16string DeUtf8(std::string_view texto) {
  std::u16string saida;
  saida.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size();) {
    const auto cp = DecodificaUm(texto, i);
    if (cp) {
      Acrescenta(saida, *cp);
    } else {
      // Only one byte is skipped, so decoding resumes at the next one: a cut E2 82 yields two
      // substitutes.
      Acrescenta(saida, kSubstituto);
      ++i;
    }
  }
  return saida;
}

std::string ParaUtf8(std::u16string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    char32_t cp = texto[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 &&
        texto[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (texto[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so it does not survive a round trip.
      cp = kSubstituto;
    }
    if (cp < 0x80) {
      saida.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      saida.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      saida.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      saida.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      saida.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      saida.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return saida;
}

std::u16string LinhaDeComando(std::span<const std::u16string> argumentos) {
  std::u16string linha;
  for (const std::u16string& argumento : argumentos) {
    if (!linha.empty()) linha += u' ';
    // An empty argument takes the quoted path too, as "", or it would vanish from the line.
    if (!argumento.empty() && argumento.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
      linha += argumento;
      continue;
    }
    // Inside quotes, backslashes are literal except before a quote or the closing quote, where
    // each must be doubled; a quote itself is escaped with one more backslash.
    linha += u'"';
    // Backslashes are held back until what follows them is known.
    std::size_t barras = 0;
    for (const char16_t c : argumento) {
      if (c == u'\\') {
        ++barras;
        continue;
      }
      if (c == u'"') {
        // One backslash before a quote becomes three: two for itself, one for the quote.
        linha.append(barras * 2 + 1, u'\\');
      } else {
        linha.append(barras, u'\\');
      }
      barras = 0;
      linha += c;
    }
    linha.append(barras * 2, u'\\');
    linha += u'"';
  }
  return linha;
}

}  // namespace plataforma
