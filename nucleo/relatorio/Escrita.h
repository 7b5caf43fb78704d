#pragma once

// The report's writing as it is made: the program's own text as it is, the log's fields (which
// anyone who writes the share may have written) cleaned for the text and escaped for the page,
// through one function each, and handed on a piece at a time.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "plataforma/Texto.h"

namespace nucleo {

// Where the writing goes, a piece at a time; false once a piece could not be written.
using DestinoDoTexto = std::function<bool(std::string_view)>;

namespace escrita {

// What the writing keeps before it hands it on.
inline constexpr std::size_t kPedaco = 64 * 1024;

// Whether `bytes` are UTF-8 as it must be: no stray, overlong or surrogate sequences.
bool Utf8Valido(std::string_view bytes);
// The HTML entity of a character that the page must escape; empty for any other.
std::string_view Escape(char c);

}  // namespace escrita

// The writing, handed on a piece at a time once it has grown.
class Escrita {
 public:
  explicit Escrita(const DestinoDoTexto& destino) : destino_(destino) {
    texto_.reserve(2 * escrita::kPedaco);
  }

  // Text of the program's own, as it is.
  Escrita& operator<<(std::string_view bytes) {
    texto_.append(bytes);
    return *this;
  }
  Escrita& operator<<(const std::u16string& texto) { return *this << plataforma::ParaUtf8(texto); }
  // Text of the log, which anyone may have written: whatever is not UTF-8 as U+FFFD.
  Escrita& Limpo(std::string_view bytes) {
    if (linhaValida_ || escrita::Utf8Valido(bytes)) return *this << bytes;
    return *this << plataforma::ParaUtf8(plataforma::DeUtf8(bytes));
  }
  // The same for the page: every field of the log, and every text made of them, goes through
  // here, with &, <, >, " and ' escaped.
  Escrita& Html(std::string_view bytes) {
    std::string limpo;
    if (!linhaValida_ && !escrita::Utf8Valido(bytes)) {
      limpo = plataforma::ParaUtf8(plataforma::DeUtf8(bytes));
      bytes = limpo;
    }
    // Runs of ordinary characters go at once.
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t j = i;
      while (j < bytes.size() && escrita::Escape(bytes[j]).empty()) ++j;
      texto_.append(bytes.substr(i, j - i));
      if (j < bytes.size()) texto_.append(escrita::Escape(bytes[j++]));
      i = j;
    }
    return *this;
  }
  Escrita& Html(const std::u16string& texto) { return Html(plataforma::ParaUtf8(texto)); }
  // A line is over: what has grown past a piece goes on, in whole lines.
  bool FimDeLinha() {
    texto_ += '\n';
    return texto_.size() < escrita::kPedaco || Esvazia();
  }
  // The fields that follow are all of `linha`: when it is UTF-8 as a whole, so is each of them (the
  // tabs between them are no part of a character).
  void De(std::string_view linha) { linhaValida_ = escrita::Utf8Valido(linha); }
  void DeOutras() { linhaValida_ = false; }
  bool Esvazia() {
    ok_ = ok_ && (texto_.empty() || destino_(texto_));
    texto_.clear();
    return ok_;
  }
  // Text made elsewhere (by another Escrita, already cleaned and escaped), handed on as it is,
  // after what is waiting.
  bool Passa(std::string_view feito) {
    ok_ = Esvazia() && (feito.empty() || destino_(feito));
    return ok_;
  }

 private:
  const DestinoDoTexto& destino_;
  std::string texto_;
  bool ok_ = true;
  bool linhaValida_ = false;
};

}  // namespace nucleo
