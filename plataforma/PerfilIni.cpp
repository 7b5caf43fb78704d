#include "PerfilIni.h"

#include <array>
#include <vector>

#include "Plataforma.h"

namespace plataforma::ini {
namespace {

// Windows-1252 from 0x80 to 0x9F. The five bytes it leaves undefined map to the C1 controls of the
// same value, as Windows itself maps them, so that every byte survives a round trip.
constexpr std::array<char16_t, 32> k1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool EhBranco(char16_t c) { return c == u' ' || c == u'\t'; }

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
  std::u16string_view nome;     // section or key name, without blanks
  std::size_t inicioValor = 0;  // where a key's value starts, past the blanks after "="
};

Linha Classifica(std::u16string_view conteudo, Linha linha) {
  const std::u16string_view texto = conteudo.substr(linha.inicio, linha.fim - linha.inicio);
  const std::u16string_view aparado = Apara(texto);
  if (aparado.empty() || aparado.front() == u';') return linha;
  if (aparado.front() == u'[') {
    std::u16string_view nome = aparado.substr(1);
    const auto fecha = nome.rfind(u']');
    if (fecha != std::u16string_view::npos) nome = nome.substr(0, fecha);
    linha.tipo = Tipo::Secao;
    linha.nome = Apara(nome);
    return linha;
  }
  const auto igual = texto.find(u'=');
  if (igual == std::u16string_view::npos) return linha;
  linha.tipo = Tipo::Chave;
  linha.nome = Apara(texto.substr(0, igual));
  std::size_t v = linha.inicio + igual + 1;
  while (v < linha.fim && EhBranco(conteudo[v])) ++v;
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
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    if (auto t = DeUtf8Estrito(bytes.substr(3))) return {std::move(*t), Codificacao::Utf8ComBom};
  } else if (auto t = DeUtf8Estrito(bytes)) {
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
    case Codificacao::Utf16LE: {
      std::string bytes = "\xFF\xFE";
      for (const char16_t c : conteudo) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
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
  std::u16string_view valor = Apara(conteudo.substr(l.inicioValor, l.fim - l.inicioValor));
  if (valor.size() >= 2 && (valor.front() == u'"' || valor.front() == u'\'') &&
      valor.back() == valor.front()) {
    valor = valor.substr(1, valor.size() - 2);
  }
  return std::u16string(valor);
}

std::u16string Altera(std::u16string_view conteudo, std::u16string_view secao,
                      std::u16string_view chave, std::u16string_view valor) {
  const auto linhas = Linhas(conteudo);
  const Local local = Localiza(linhas, conteudo, secao, chave);
  const std::u16string quebra = QuebraDeLinha(conteudo);
  std::u16string novo;
  if (local.chave >= 0) {
    const Linha& l = linhas[static_cast<std::size_t>(local.chave)];
    novo.append(conteudo.substr(0, l.inicioValor)).append(valor).append(conteudo.substr(l.fim));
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
