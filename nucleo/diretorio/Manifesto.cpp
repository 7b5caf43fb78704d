/*
 * Turns a manifest's text into a checked list of files and back, and builds the same kind of list
 * from a directory on disk. LeManifesto takes the text line by line through LeLinha, while
 * ManifestoDoDiretorio walks the tree through Recolhe. Both put each path through CaminhoRecusado
 * and finish in Fecha, which refuses names that clash and sorts the rest. That order matters
 * afterwards, because Acha searches by halves and finds nothing reliably in an unsorted list.
 * Refusals travel back as Portuguese phrases, which the callers join into one sentence.
 */
#include "nucleo/diretorio/Manifesto.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "nucleo/comum/Textos.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

constexpr std::string_view kCabecalho = "Manifesto do Atualizador 1";
// Counted in bytes of UTF-8, not in characters. CaminhoRecusado spells the number out in its
// message, so the two change together.
constexpr std::size_t kMaiorCaminho = 1024;
// No file of a program comes near it, and 100,000 of them still add up within 64 bits.
constexpr std::uint64_t kMaiorTamanho = std::uint64_t{1} << 44;

// Capitals are refused, so a digest has one spelling and can be compared as plain text. An empty
// text passes: the caller has to fix the length.
bool Hexadecimal(std::string_view texto) {
  return std::all_of(texto.begin(), texto.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A name Windows keeps for a device, with any extension after it ("NUL.txt" is NUL).
bool NomeReservado(std::string_view parte) {
  // Without a dot, find gives npos and substr takes the whole part.
  std::string base(parte.substr(0, parte.find('.')));
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  constexpr std::array<std::string_view, 6> kNomes = {"CON", "PRN",    "AUX",
                                                      "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kNomes.begin(), kNomes.end(), base) != kNomes.end()) return true;
  // "COM1" and "lpt9.log" are reserved; "COM0" and "COM10" are not, the latter because its base
  // has five characters.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

// Judges one part, already split at "/", which is why the slash is missing from the characters
// refused below. The reason returned has no subject, as the callers put the path before it.
std::optional<std::u16string> ParteRecusada(std::string_view parte) {
  if (parte.empty()) return u"tem uma parte vazia";
  if (parte == "." || parte == "..") return u"tem uma parte . ou ..";
  for (const char c : parte) {
    // Where char is signed, the bytes of an accented letter are negative and would pass for
    // control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return u"tem um caractere de controle";
    if (std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos) {
      return u"tem um caractere que o Windows não aceita em nomes (\\ : * ? \" < > |)";
    }
  }
  if (parte.back() == '.' || parte.back() == ' ') {
    return u"tem uma parte que termina em ponto ou espaço, que o Windows apaga do nome";
  }
  if (NomeReservado(parte)) return u"tem uma parte com um nome que o Windows reserva";
  return std::nullopt;
}

// The name as Windows compares it: case folded, for ASCII and the Latin-1 letters.
std::u16string NomeDoWindows(std::string_view caminho) {
  std::u16string nome = plataforma::DeUtf8(caminho);
  for (char16_t& c : nome) {
    // 0xD7 is the multiplication sign, which sits among the capitals but has no small form. For a
    // letter, É (0xC9) becomes é (0xE9).
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
      c = static_cast<char16_t>(c + 0x20);
    }
  }
  return nome;
}

// The size in `texto`: decimal digits, no leading zero, within kMaiorTamanho.
std::optional<std::uint64_t> Tamanho(std::string_view texto) {
  // 2^44 is 17592186044416, of 14 digits, so a longer text is too large anyway, and 14 digits
  // cannot overflow n below. "0" is accepted, "007" is not.
  if (texto.empty() || texto.size() > 14 || (texto.size() > 1 && texto.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > kMaiorTamanho) return std::nullopt;
  return n;
}

std::u16string NaLinha(std::size_t linha, std::u16string_view motivo) {
  return u"a linha " + Numero(linha) + u" do manifesto " + std::u16string(motivo);
}

// The line's file, or why the line is refused.
Resultado<ArquivoDoManifesto> LeLinha(std::string_view linha, std::size_t numero) {
  const std::u16string forma = NaLinha(numero, u"não tem a forma SHA-256, tamanho e caminho");
  // The length is tested first so that both substr calls stay in range: the digest fills positions
  // 0 to 63, two blanks 64 and 65, and the size starts at 66.
  if (linha.size() < 64 + 2 || !Hexadecimal(linha.substr(0, 64)) || linha.substr(64, 2) != "  ") {
    return Erro{forma};
  }
  // The first pair of blanks after the size ends it; later pairs belong to the path. With the size
  // "120" the pair is found at 69 and the path starts at 71, so "a  b.txt" is read whole.
  const auto separa = linha.find("  ", 66);
  if (separa == std::string_view::npos) return Erro{forma};
  const auto tamanho = Tamanho(linha.substr(66, separa - 66));
  if (!tamanho) return Erro{forma};
  ArquivoDoManifesto arquivo{std::string(linha.substr(separa + 2)), *tamanho,
                             std::string(linha.substr(0, 64))};
  if (const auto recusado = CaminhoRecusado(arquivo.caminho)) {
    return Erro{NaLinha(numero, u"nomeia o caminho " + plataforma::DeUtf8(arquivo.caminho) +
                                    u", que " + *recusado)};
  }
  return arquivo;
}

// Why two of the files would be one on Windows, or one would be a directory of another.
std::optional<std::u16string> Conflito(const Manifesto& manifesto) {
  std::set<std::u16string> nomes;
  // All names go into the set before the second loop looks up any parent, so a clash is found
  // whichever of the two files comes first.
  for (const auto& arquivo : manifesto.arquivos) {
    if (!nomes.insert(NomeDoWindows(arquivo.caminho)).second) {
      return u"o manifesto nomeia " + plataforma::DeUtf8(arquivo.caminho) +
             u" duas vezes (o Windows não distingue maiúsculas de minúsculas)";
    }
  }
  for (const auto& arquivo : manifesto.arquivos) {
    const std::string_view caminho = arquivo.caminho;
    // Looks up each directory above the file: "a/b/c.dll" asks for "a" and "a/b". The full path is
    // left out, since it would find itself.
    for (auto barra = caminho.find('/'); barra != std::string_view::npos;
         barra = caminho.find('/', barra + 1)) {
      if (nomes.contains(NomeDoWindows(caminho.substr(0, barra)))) {
        return u"o manifesto nomeia " + plataforma::DeUtf8(caminho.substr(0, barra)) +
               u" como arquivo e como diretório";
      }
    }
  }
  return std::nullopt;
}

// How deep a program's directories go: far past any program's, short of any loop.
constexpr int kProfundidade = 64;

// Adds to `manifesto` every file under `raiz` / `relativo`, or says why one cannot be published.
std::optional<std::u16string> Recolhe(const std::filesystem::path& raiz,
                                      const std::u16string& relativo, int profundidade,
                                      Manifesto& manifesto) {
  const auto pasta = relativo.empty() ? raiz : raiz / plataforma::CaminhoDeTexto(relativo);
  const auto nomes = plataforma::ListaDiretorio(pasta);
  if (!nomes) {
    return u"o diretório " + plataforma::TextoDeCaminho(pasta) + u" não pôde ser lido: " +
           Motivo(nomes.erro());
  }
  const std::u16string em = u", em " + plataforma::TextoDeCaminho(raiz) + u",";
  for (const std::u16string& nome : nomes.valor()) {
    // Joined with "/" on any platform, as the manifest spells paths.
    const std::u16string caminho = relativo.empty() ? nome : relativo + u"/" + nome;
    const auto arquivo = raiz / plataforma::CaminhoDeTexto(caminho);
    // Comes before the entry is known to be a file or a directory, so a directory with a refused
    // name stops the whole walk, even when it is empty.
    if (const auto recusado = CaminhoRecusado(plataforma::ParaUtf8(caminho))) {
      return u"o caminho " + caminho + em + u" " + *recusado;
    }
    const auto comum = plataforma::ArquivoComum(arquivo);
    // A link is recognised by the text of its error. This has to precede the directory test, so
    // that an entry reported as a link never reaches the recursion.
    if (!comum && comum.erro().descricao == plataforma::EhLigacao().descricao) {
      return u"o " + caminho + em + u" é um link, que não é publicado";
    }
    if (!comum && plataforma::DiretorioExiste(arquivo)) {
      // The root is level 0, so directories nested 64 deep are still listed and one more level is
      // refused.
      if (profundidade == kProfundidade) return u"o diretório " + caminho + em + u" é fundo demais";
      if (auto recusado = Recolhe(raiz, caminho, profundidade + 1, manifesto)) return recusado;
      continue;
    }
    if (!comum) return u"o " + caminho + em + u" não é um arquivo comum";
    // The list is shared by the whole recursion, so the limit counts the tree and not one
    // directory. Testing before the push lets exactly 100,000 files through, and the next one is
    // refused without being hashed.
    if (manifesto.arquivos.size() == kArquivosDoManifesto) {
      return u"o diretório " + plataforma::TextoDeCaminho(raiz) + u" tem mais de " +
             Numero(kArquivosDoManifesto) + u" arquivos";
    }
    const auto estado = plataforma::EstadoDoArquivo(arquivo);
    const auto resumo = plataforma::Sha256DoArquivo(arquivo);
    if (!estado || !resumo) {
      return u"o " + caminho + em + u" não pôde ser lido: " +
             Motivo(estado ? resumo.erro() : estado.erro());
    }
    manifesto.arquivos.push_back(
        {plataforma::ParaUtf8(caminho), estado.valor().tamanho, resumo.valor()});
  }
  return std::nullopt;
}

// Plain byte order, in which "B.dll" comes before "a.dll". Acha must compare in the same way.
void OrdenaPorCaminho(Manifesto& manifesto) {
  std::sort(manifesto.arquivos.begin(), manifesto.arquivos.end(),
            [](const auto& a, const auto& b) { return a.caminho < b.caminho; });
}

// The manifest of the files gathered, as every manifest stands: refused where two would be one
// file on Windows (from a file system that tells case apart too), sorted by path otherwise.
Resultado<Manifesto> Fecha(Manifesto manifesto) {
  // Once this passes no two paths are equal, so the sort has a single possible result.
  if (auto conflito = Conflito(manifesto)) return Erro{*conflito};
  OrdenaPorCaminho(manifesto);
  return manifesto;
}

}  // namespace

std::uint64_t Manifesto::Total() const {
  std::uint64_t total = 0;
  for (const auto& arquivo : arquivos) total += arquivo.tamanho;
  return total;
}

// lower_bound gives the first path not less than `caminho`, hence the test for equality, which
// does tell case apart. The pointer leads into `arquivos` and dies when that vector is changed or
// destroyed.
const ArquivoDoManifesto* Manifesto::Acha(std::string_view caminho) const {
  const auto achado = std::lower_bound(
      arquivos.begin(), arquivos.end(), caminho,
      [](const ArquivoDoManifesto& a, std::string_view c) { return a.caminho < c; });
  return achado != arquivos.end() && achado->caminho == caminho ? &*achado : nullptr;
}

std::u16string NomeManifesto(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".manifesto";
}

std::optional<std::u16string> CaminhoRecusado(std::string_view caminho) {
  if (caminho.empty()) return u"está vazio";
  if (caminho.size() > kMaiorCaminho) return u"passa de 1024 bytes";
  if (!plataforma::DeUtf8Estrito(caminho)) return u"não é UTF-8 válido";
  if (caminho.front() == '/') return u"não é relativo ao diretório do programa";
  std::size_t inicio = 0;
  for (;;) {
    const auto barra = caminho.find('/', inicio);
    // At the last part `barra` is npos and the count becomes huge, which substr cuts to the end of
    // the text. "a//b" and "a/" both yield an empty part and are refused.
    if (auto recusada = ParteRecusada(caminho.substr(inicio, barra - inicio))) return recusada;
    if (barra == std::string_view::npos) return std::nullopt;
    inicio = barra + 1;
  }
}

std::string TextoDoManifesto(Manifesto manifesto) {
  OrdenaPorCaminho(manifesto);
  std::string texto(kCabecalho);
  texto += '\n';
  for (const auto& arquivo : manifesto.arquivos) {
    // Nothing is escaped: a line break inside a path would split its line, which is why paths must
    // have passed CaminhoRecusado.
    texto +=
        arquivo.sha256 + "  " + std::to_string(arquivo.tamanho) + "  " + arquivo.caminho + '\n';
  }
  return texto;
}

Resultado<Manifesto> LeManifesto(std::string_view texto) {
  if (texto.size() > kLimiteManifesto) return Erro{u"o manifesto passa de 8 MiB"};
  auto fim = texto.find('\n');
  // The match is exact, so a header ended by "\r\n" is refused too.
  if (fim == std::string_view::npos || texto.substr(0, fim) != kCabecalho) {
    return Erro{u"o manifesto é de um formato desconhecido"};
  }
  Manifesto manifesto;
  std::size_t numero = 1;
  for (std::size_t inicio = fim + 1; inicio < texto.size(); inicio = fim + 1) {
    ++numero;
    fim = texto.find('\n', inicio);
    // A last line without its break is refused, so a text cut in mid-line is not taken for a
    // shorter path.
    if (fim == std::string_view::npos) return Erro{NaLinha(numero, u"não termina")};
    if (manifesto.arquivos.size() == kArquivosDoManifesto) {
      return Erro{u"o manifesto nomeia mais de " + Numero(kArquivosDoManifesto) + u" arquivos"};
    }
    auto arquivo = LeLinha(texto.substr(inicio, fim - inicio), numero);
    if (!arquivo) return arquivo.erro();
    manifesto.arquivos.push_back(std::move(arquivo).valor());
  }
  if (manifesto.arquivos.empty()) return Erro{u"o manifesto não nomeia nenhum arquivo"};
  return Fecha(std::move(manifesto));
}

// Checks nothing itself. An absolute path on the right of "/" would replace `raiz`, so `caminho`
// must have passed CaminhoRecusado.
std::filesystem::path NoDiretorio(const std::filesystem::path& raiz, std::string_view caminho) {
  return raiz / plataforma::CaminhoDeTexto(plataforma::DeUtf8(caminho));
}

Resultado<Manifesto> ManifestoDoDiretorio(const std::filesystem::path& diretorio) {
  Manifesto manifesto;
  if (auto recusado = Recolhe(diretorio, {}, 0, manifesto)) return Erro{*recusado};
  if (manifesto.arquivos.empty()) {
    return Erro{u"o diretório " + plataforma::TextoDeCaminho(diretorio) +
                u" não tem nenhum arquivo"};
  }
  return Fecha(std::move(manifesto));
}

}  // namespace nucleo
