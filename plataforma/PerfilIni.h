#pragma once

// Our own reader and writer of private-profile (INI) text, for systems that have no profile API.
// It finds sections and keys the way the Windows API does and, on writing, changes nothing but
// the value it was asked to set.

#include <optional>
#include <string>
#include <string_view>

namespace plataforma::ini {

enum class Codificacao { Utf8, Utf8ComBom, Utf16LE, Utf16BE, Windows1252 };

struct Texto {
  std::u16string conteudo;
  Codificacao codificacao = Codificacao::Utf8;
};

// Reads the bytes of a file written on Windows: UTF-16LE or UTF-16BE with its byte-order mark,
// UTF-8 with its mark (a stray invalid byte becomes U+FFFD) or without one, and anything else as
// Windows-1252. Encoding the result again gives the same bytes, but for such a stray byte.
Texto Decodifica(std::string_view bytes);
// Nothing when `conteudo` holds a character the encoding cannot carry.
std::optional<std::string> Codifica(std::u16string_view conteudo, Codificacao codificacao);

// The value of `chave` in `secao` as the file holds it, quotes and all; nothing when the first
// such key has no "=".
std::optional<std::u16string> Procura(std::u16string_view conteudo, std::u16string_view secao,
                                      std::u16string_view chave);
// What a buffer of `tamanho` characters receives of `valor`, as the Windows API delivers it.
std::u16string Entrega(std::u16string_view valor, std::size_t tamanho);
// The content with `chave` of `secao` set to `valor`: the key's value replaced, or the key added at
// the end of its section, or the section added at the end.
std::u16string Altera(std::u16string_view conteudo, std::u16string_view secao,
                      std::u16string_view chave, std::u16string_view valor);

}  // namespace plataforma::ini
