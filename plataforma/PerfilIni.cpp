#include "plataforma/PerfilIni.h"

#include <array>
#include <vector>

#include "plataforma/Plataforma.h"

namespace plataforma::ini {
namespace {

// Windows-1252 from 0x80 to 0x9F. The five bytes it leaves undefined map to the C1 controls of the
// same value, as Windows itself maps them, so that every byte survives a round trip.
constexpr std::array<char16_t, 32> k1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Blanks around names and values, as the Windows API counts them: the old end-of-file mark
// (Ctrl+Z) and the form feed too.
bool EhBranco(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x1A;
}

// A NUL ends what the Windows API reads of a name or a value.
std::u16string_view AteONulo(std::u16string_view t) { return t.substr(0, t.find(u'\0')); }

std::u16string_view Apara(std::u16string_view t) {
  while (!t.empty() && EhBranco(t.front())) t.remove_prefix(1);
  while (!t.empty() && EhBranco(t.back())) t.remove_suffix(1);
  return t;
}

char16_t Maiuscula(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

bool IguaisSemCaixa(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Maiuscula(a[i]) != Maiuscula(b[i])) return false;
  }
  return true;
}

enum class Tipo { Outra, Secao, Chave };

struct Linha {
  std::size_t inicio = 0;   // first character of the line
  std::size_t fim = 0;      // one past its last character, before the line break
  std::size_t proxima = 0;  // first character of the next line
  Tipo tipo = Tipo::Outra;
  std::u16string_view nome;     // section or key name, without blanks, up to a NUL
  std::size_t inicioValor = 0;  // where a key's value starts, past the blanks after "="
  std::size_t fimValor = 0;     // where it ends, before the blanks at the end of the line
  bool semIgual = false;        // a key line without "=": its value is empty
};

Linha Classifica(std::u16string_view conteudo, Linha linha) {
  const std::u16string_view texto = conteudo.substr(linha.inicio, linha.fim - linha.inicio);
  const std::u16string_view aparado = Apara(texto);
  if (aparado.empty() || aparado.front() == u';') return linha;
  const std::size_t comeco = linha.inicio + static_cast<std::size_t>(aparado.data() - texto.data());
  if (aparado.front() == u'[') {
    // Without its closing bracket the line is no section, but an ordinary line of the one above.
    const auto fecha = aparado.rfind(u']');
    if (fecha != std::u16string_view::npos) {
      linha.tipo = Tipo::Secao;
      linha.nome = AteONulo(Apara(aparado.substr(1, fecha - 1)));
      return linha;
    }
  }
  linha.tipo = Tipo::Chave;
  linha.fimValor = comeco + aparado.size();
  const auto igual = aparado.find(u'=');
  if (igual == std::u16string_view::npos) {
    linha.nome = AteONulo(aparado);
    linha.semIgual = true;
    linha.inicioValor = linha.fimValor;
    return linha;
  }
  linha.nome = AteONulo(Apara(aparado.substr(0, igual)));
  std::size_t v = comeco + igual + 1;
  while (v < linha.fimValor && EhBranco(conteudo[v])) ++v;
  linha.inicioValor = v;
  return linha;
}

std::vector<Linha> Linhas(std::u16string_view conteudo) {
  std::vector<Linha> linhas;
  std::size_t i = 0;
  while (i < conteudo.size()) {
    Linha linha;
    linha.inicio = i;
    while (i < conteudo.size() && conteudo[i] != u'\r' && conteudo[i] != u'\n') ++i;
    linha.fim = i;
    if (i < conteudo.size() && conteudo[i] == u'\r') {
      ++i;
      if (i < conteudo.size() && conteudo[i] == u'\n') ++i;
    } else if (i < conteudo.size() && conteudo[i] == u'\n') {
      ++i;
    }
    linha.proxima = i;
    linhas.push_back(Classifica(conteudo, linha));
  }
  return linhas;
}

std::u16string QuebraDeLinha(std::u16string_view conteudo) {
  const auto i = conteudo.find_first_of(u"\r\n");
  if (i == std::u16string_view::npos) return u"\r\n";
  if (conteudo[i] == u'\n') return u"\n";
  if (i + 1 < conteudo.size() && conteudo[i + 1] == u'\n') return u"\r\n";
  return u"\r";
}

struct Local {
  std::ptrdiff_t secao = -1;   // index of the section's header line
  std::ptrdiff_t chave = -1;   // index of the key's line
  std::ptrdiff_t ultima = -1;  // last line of the section that is not blank
};

Local Localiza(const std::vector<Linha>& linhas, std::u16string_view conteudo,
               std::u16string_view secao, std::u16string_view chave) {
  Local local;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const Linha& l = linhas[i];
    if (local.secao < 0) {
      if (l.tipo == Tipo::Secao && IguaisSemCaixa(l.nome, secao)) {
        local.secao = local.ultima = static_cast<std::ptrdiff_t>(i);
      }
      continue;
    }
    if (l.tipo == Tipo::Secao) break;
    if (!Apara(conteudo.substr(l.inicio, l.fim - l.inicio)).empty()) {
      local.ultima = static_cast<std::ptrdiff_t>(i);
    }
    if (local.chave < 0 && l.tipo == Tipo::Chave && IguaisSemCaixa(l.nome, chave)) {
      local.chave = static_cast<std::ptrdiff_t>(i);
    }
  }
  return local;
}

}  // namespace

Texto Decodifica(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    Texto t{{}, Codificacao::Utf16LE};
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      t.conteudo.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return t;
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    Texto t{{}, Codificacao::Utf16BE};
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      t.conteudo.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                 static_cast<unsigned char>(bytes[i + 1])));
    }
    return t;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    // The mark says UTF-8, whatever a stray byte says: that byte alone becomes U+FFFD.
    return {DeUtf8(bytes.substr(3)), Codificacao::Utf8ComBom};
  }
  if (auto t = DeUtf8Estrito(bytes)) {
    return {std::move(*t), Codificacao::Utf8};
  }
  Texto t{{}, Codificacao::Windows1252};
  t.conteudo.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    t.conteudo.push_back(b >= 0x80 && b < 0xA0 ? k1252[b - 0x80] : static_cast<char16_t>(b));
  }
  return t;
}

std::optional<std::string> Codifica(std::u16string_view conteudo, Codificacao codificacao) {
  switch (codificacao) {
    case Codificacao::Utf8:
      return ParaUtf8(conteudo);
    case Codificacao::Utf8ComBom:
      return "\xEF\xBB\xBF" + ParaUtf8(conteudo);
    case Codificacao::Utf16LE:
    case Codificacao::Utf16BE: {
      const bool grande = codificacao == Codificacao::Utf16BE;
      std::string bytes = grande ? "\xFE\xFF" : "\xFF\xFE";
      for (const char16_t c : conteudo) {
        const auto alto = static_cast<char>(c >> 8);
        const auto baixo = static_cast<char>(c & 0xFF);
        bytes.push_back(grande ? alto : baixo);
        bytes.push_back(grande ? baixo : alto);
      }
      return bytes;
    }
    case Codificacao::Windows1252: {
      std::string bytes;
      bytes.reserve(conteudo.size());
      for (const char16_t c : conteudo) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
          bytes.push_back(static_cast<char>(c));
          continue;
        }
        std::size_t k = 0;
        while (k < k1252.size() && k1252[k] != c) ++k;
        if (k == k1252.size()) return std::nullopt;
        bytes.push_back(static_cast<char>(0x80 + k));
      }
      return bytes;
    }
  }
  return std::nullopt;
}

std::optional<std::u16string> Procura(std::u16string_view conteudo, std::u16string_view secao,
                                      std::u16string_view chave) {
  const auto linhas = Linhas(conteudo);
  const Local local = Localiza(linhas, conteudo, secao, chave);
  if (local.chave < 0) return std::nullopt;
  const Linha& l = linhas[static_cast<std::size_t>(local.chave)];
  // A key without "=" has no value at all: the default stands, and it hides any later key.
  if (l.semIgual) return std::nullopt;
  return std::u16string(AteONulo(conteudo.substr(l.inicioValor, l.fimValor - l.inicioValor)));
}

std::u16string Entrega(std::u16string_view valor, std::size_t tamanho) {
  // As the Windows API copies a value into a buffer of `tamanho` characters: matching quotes come
  // off, but the closing one is taken off after the copy was cut to size, so at the limit it is
  // the value's last character that goes.
  bool aspas = false;
  if (valor.size() >= 2 && (valor.front() == u'"' || valor.front() == u'\'') &&
      valor.back() == valor.front()) {
    aspas = true;
    valor.remove_prefix(1);
  }
  std::u16string saida(valor.substr(0, tamanho - 1));
  if (aspas && tamanho >= valor.size() && !saida.empty()) saida.pop_back();
  return saida;
}

std::u16string Altera(std::u16string_view conteudo, std::u16string_view secao,
                      std::u16string_view chave, std::u16string_view valor) {
  const auto linhas = Linhas(conteudo);
  const Local local = Localiza(linhas, conteudo, secao, chave);
  const std::u16string quebra = QuebraDeLinha(conteudo);
  std::u16string novo;
  if (local.chave >= 0) {
    const Linha& l = linhas[static_cast<std::size_t>(local.chave)];
    novo.append(conteudo.substr(0, l.inicioValor));
    if (l.semIgual) novo.append(u"=");
    novo.append(valor).append(conteudo.substr(l.fim));
    return novo;
  }
  const std::u16string linhaChave = std::u16string(chave) + u"=" + std::u16string(valor);
  if (local.secao >= 0) {
    const Linha& l = linhas[static_cast<std::size_t>(local.ultima)];
    novo.append(conteudo.substr(0, l.proxima));
    if (l.proxima == l.fim) novo.append(quebra);
    novo.append(linhaChave).append(quebra).append(conteudo.substr(l.proxima));
    return novo;
  }
  novo.append(conteudo);
  if (!novo.empty() && novo.back() != u'\n' && novo.back() != u'\r') novo.append(quebra);
  novo.append(u"[").append(secao).append(u"]").append(quebra);
  novo.append(linhaChave).append(quebra);
  return novo;
}

}  // namespace plataforma::ini
