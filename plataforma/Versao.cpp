// The version resource of a PE file, read by hand: the DOS header, the PE headers, the section
// table, then three levels of the resource directory (type, name, language) down to the data; and
// whether a file has a program's headers at all.

#include "plataforma/Versao.h"

#include <string>
#include <utility>
#include <vector>

#include "plataforma/Arquivos.h"
#include "plataforma/Interno.h"

namespace plataforma {
namespace {

constexpr std::uint16_t kAssinaturaMz = 0x5A4D;
constexpr std::uint32_t kAssinaturaPe = 0x00004550;
// Where a program's PE headers may begin, at most: past it, no program has them.
constexpr std::uint32_t kInicioPeMaximo = 16 * 1024 * 1024;
constexpr std::uint16_t kPe32 = 0x10B;
constexpr std::uint16_t kPe32Mais = 0x20B;
constexpr std::uint32_t kDiretorioRecursos = 2;
constexpr std::uint32_t kTipoVersao = 16;  // RT_VERSION
constexpr std::uint32_t kNomeVersao = 1;   // VS_VERSION_INFO
constexpr std::uint32_t kAssinaturaFixa = 0xFEEF04BD;
// More sections or entries than any real program has: what the walk will look at, at most.
constexpr std::uint32_t kMaximoSecoes = 1024;
constexpr std::uint32_t kMaximoEntradas = 4096;
constexpr std::uint32_t kSubdiretorio = 0x80000000;
// "VS_VERSION_INFO" with its null, in UTF-16, then the padding to 32 bits: the fixed part begins
// 40 bytes into the block and is 52 bytes long.
constexpr std::u16string_view kChave = u"VS_VERSION_INFO";
constexpr std::uint32_t kInicioFixo = 40;
constexpr std::uint32_t kTamanhoFixo = 52;

struct Secao {
  std::uint32_t endereco = 0;
  std::uint32_t tamanho = 0;
  std::uint32_t posicao = 0;
};

class Leitor {
 public:
  Leitor(std::uint64_t tamanho, const LeBytes& le) : tamanho_(tamanho), le_(le) {}

  template <class T>
  bool Le(std::uint64_t inicio, T& valor) const {
    std::uint8_t bytes[sizeof(T)];
    if (inicio > tamanho_ || sizeof(T) > tamanho_ - inicio || !le_(inicio, bytes)) return false;
    valor = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) valor = static_cast<T>((valor << 8) | bytes[i]);
    return true;
  }

 private:
  std::uint64_t tamanho_;
  const LeBytes& le_;
};

// Where the PE headers begin, as the DOS header says: nothing without "MZ" at the start and
// "PE\0\0" there.
std::optional<std::uint32_t> InicioDoPe(const Leitor& leitor) {
  std::uint16_t mz = 0;
  std::uint32_t pe = 0;
  std::uint32_t assinatura = 0;
  if (!leitor.Le(0, mz) || mz != kAssinaturaMz || !leitor.Le(0x3C, pe) ||
      !leitor.Le(pe, assinatura) || assinatura != kAssinaturaPe) {
    return std::nullopt;
  }
  return pe;
}

class Pe {
 public:
  Pe(const Leitor& leitor, std::vector<Secao> secoes)
      : leitor_(leitor), secoes_(std::move(secoes)) {}

  // Where in the file the `n` bytes at the address `rva` lie, when they lie within one section's
  // data in the file.
  std::optional<std::uint64_t> Posicao(std::uint64_t rva, std::uint64_t n) const {
    for (const Secao& s : secoes_) {
      if (rva >= s.endereco && rva - s.endereco <= s.tamanho &&
          n <= s.tamanho - (rva - s.endereco)) {
        return std::uint64_t{s.posicao} + (rva - s.endereco);
      }
    }
    return std::nullopt;
  }
  template <class T>
  bool Le(std::uint64_t rva, T& valor) const {
    const auto posicao = Posicao(rva, sizeof(T));
    return posicao && leitor_.Le(*posicao, valor);
  }

 private:
  const Leitor& leitor_;
  std::vector<Secao> secoes_;
};

// How much a language is preferred where a resource comes in several: neutral first, then the
// users' own Portuguese (Brazil), then English (United States), then the first there is.
int Preferencia(std::uint32_t lingua) {
  switch (lingua) {
    case 0x0000:
      return 0;
    case 0x0416:
      return 1;
    case 0x0409:
      return 2;
    default:
      return 3;
  }
}

// Where the entry of the resource directory at `diretorio` (an offset into the resources) that
// names `id` leads (for no `id`, the language preferred), provided it leads to another directory
// exactly when `subdiretorio` says so.
std::optional<std::uint32_t> Entrada(const Pe& pe, std::uint32_t recursos, std::uint32_t diretorio,
                                     std::optional<std::uint32_t> id, bool subdiretorio) {
  std::uint16_t comNome = 0;
  std::uint16_t comId = 0;
  const std::uint64_t inicio = std::uint64_t{recursos} + diretorio;
  if (!pe.Le(inicio + 12, comNome) || !pe.Le(inicio + 14, comId)) return std::nullopt;
  // Every entry the directory says it has lies within the section, as the system's reading
  // requires; the walk looks at a bounded number of them.
  const std::uint32_t entradas = std::uint32_t{comNome} + comId;
  if (!pe.Posicao(inicio, 16 + 8 * std::uint64_t{entradas})) return std::nullopt;
  const std::uint32_t total = std::min<std::uint32_t>(entradas, kMaximoEntradas);
  std::optional<std::uint32_t> achado;
  int melhor = 4;
  for (std::uint32_t i = 0; i < total && melhor > 0; ++i) {
    std::uint32_t nome = 0;
    std::uint32_t destino = 0;
    if (!pe.Le(inicio + 16 + 8 * std::uint64_t{i}, nome) ||
        !pe.Le(inicio + 20 + 8 * std::uint64_t{i}, destino)) {
      return std::nullopt;
    }
    if ((nome & kSubdiretorio) != 0 || (id && nome != *id)) continue;
    const int preferencia = id ? 0 : Preferencia(nome);
    if (preferencia >= melhor) continue;
    if (((destino & kSubdiretorio) != 0) != subdiretorio) return std::nullopt;
    achado = destino & ~kSubdiretorio;
    melhor = preferencia;
  }
  return achado;
}

// Where a PE file's resources are, and its sections (those whose data is in the file).
struct Estrutura {
  std::uint32_t recursos = 0;
  std::vector<Secao> secoes;
};
std::optional<Estrutura> EstruturaDoPe(const Leitor& leitor, std::uint64_t tamanho) {
  const auto cabecalhos = InicioDoPe(leitor);
  if (!cabecalhos) return std::nullopt;
  const std::uint32_t pe = *cabecalhos;
  std::uint16_t quantasSecoes = 0;
  std::uint16_t tamanhoOpcional = 0;
  std::uint16_t tipo = 0;
  const std::uint64_t opcional = std::uint64_t{pe} + 24;
  if (!leitor.Le(std::uint64_t{pe} + 6, quantasSecoes) ||
      !leitor.Le(std::uint64_t{pe} + 20, tamanhoOpcional) || !leitor.Le(opcional, tipo)) {
    return std::nullopt;
  }
  std::uint64_t quantos = 0;
  std::uint64_t diretorios = 0;
  if (tipo == kPe32) {
    quantos = 92;
    diretorios = 96;
  } else if (tipo == kPe32Mais) {
    quantos = 108;
    diretorios = 112;
  } else {
    return std::nullopt;
  }
  std::uint32_t quantosDiretorios = 0;
  if (!leitor.Le(opcional + quantos, quantosDiretorios) ||
      quantosDiretorios <= kDiretorioRecursos ||
      diretorios + 8 * (kDiretorioRecursos + 1) > tamanhoOpcional) {
    return std::nullopt;
  }
  Estrutura e;
  if (!leitor.Le(opcional + diretorios + 8 * kDiretorioRecursos, e.recursos) || e.recursos == 0) {
    return std::nullopt;
  }

  const std::uint64_t tabela = opcional + tamanhoOpcional;
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(quantasSecoes, kMaximoSecoes); ++i) {
    Secao s;
    const std::uint64_t inicio = tabela + 40 * std::uint64_t{i};
    if (!leitor.Le(inicio + 12, s.endereco) || !leitor.Le(inicio + 16, s.tamanho) ||
        !leitor.Le(inicio + 20, s.posicao)) {
      return std::nullopt;
    }
    // The section's data must be in the file: what lies past it is not read.
    if (s.posicao > tamanho) continue;
    s.tamanho = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.tamanho, tamanho - s.posicao));
    e.secoes.push_back(s);
  }
  return e;
}

// Where the version resource's data is (its address and size): type, name, language.
std::optional<std::pair<std::uint32_t, std::uint32_t>> DadoDaVersao(const Pe& imagem,
                                                                    std::uint32_t recursos) {
  // Type, name, language.
  const auto tipos = Entrada(imagem, recursos, 0, kTipoVersao, true);
  if (!tipos) return std::nullopt;
  const auto nomes = Entrada(imagem, recursos, *tipos, kNomeVersao, true);
  if (!nomes) return std::nullopt;
  const auto dado = Entrada(imagem, recursos, *nomes, std::nullopt, false);
  if (!dado) return std::nullopt;
  std::uint32_t endereco = 0;
  std::uint32_t tamanhoDado = 0;
  const std::uint64_t entrada = std::uint64_t{recursos} + *dado;
  if (!imagem.Le(entrada, endereco) || !imagem.Le(entrada + 4, tamanhoDado) ||
      tamanhoDado < kInicioFixo + kTamanhoFixo || !imagem.Posicao(endereco, tamanhoDado)) {
    return std::nullopt;
  }
  return std::pair(endereco, tamanhoDado);
}

// The version in the VS_VERSIONINFO block at `endereco`.
std::optional<Versao> VersaoDoBloco(const Pe& imagem, std::uint32_t endereco,
                                    std::uint32_t tamanhoDado) {
  // VS_VERSIONINFO: its length, the length of its value, its type, its key, then the fixed part.
  std::uint16_t comprimento = 0;
  std::uint16_t comprimentoValor = 0;
  if (!imagem.Le(endereco, comprimento) ||
      !imagem.Le(std::uint64_t{endereco} + 2, comprimentoValor) ||
      comprimento < kInicioFixo + kTamanhoFixo || comprimento > tamanhoDado ||
      comprimentoValor < kTamanhoFixo) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i <= kChave.size(); ++i) {
    std::uint16_t c = 0;
    const char16_t esperado = i < kChave.size() ? kChave[i] : u'\0';
    if (!imagem.Le(std::uint64_t{endereco} + 6 + 2 * i, c) || c != esperado) return std::nullopt;
  }
  const std::uint64_t fixo = std::uint64_t{endereco} + kInicioFixo;
  std::uint32_t assinaturaFixa = 0;
  std::uint32_t mais = 0;
  std::uint32_t menos = 0;
  if (!imagem.Le(fixo, assinaturaFixa) || assinaturaFixa != kAssinaturaFixa ||
      !imagem.Le(fixo + 8, mais) || !imagem.Le(fixo + 12, menos)) {
    return std::nullopt;
  }
  return Versao{{static_cast<std::uint16_t>(mais >> 16), static_cast<std::uint16_t>(mais),
                 static_cast<std::uint16_t>(menos >> 16), static_cast<std::uint16_t>(menos)}};
}

}  // namespace

std::u16string TextoDaVersao(const Versao& versao) {
  std::string texto;
  for (const std::uint16_t parte : versao.partes) {
    if (!texto.empty()) texto += '.';
    texto += std::to_string(parte);
  }
  return {texto.begin(), texto.end()};
}

std::optional<Versao> LeVersao(std::u16string_view texto) {
  Versao versao;
  std::size_t parte = 0;
  std::uint32_t valor = 0;
  bool digitos = false;
  for (std::size_t i = 0; i <= texto.size(); ++i) {
    if (i == texto.size() || texto[i] == u'.') {
      if (!digitos || parte == versao.partes.size()) return std::nullopt;
      versao.partes[parte++] = static_cast<std::uint16_t>(valor);
      valor = 0;
      digitos = false;
    } else if (texto[i] >= u'0' && texto[i] <= u'9') {
      valor = valor * 10 + static_cast<std::uint32_t>(texto[i] - u'0');
      if (valor > 0xFFFF) return std::nullopt;
      digitos = true;
    } else {
      return std::nullopt;
    }
  }
  return versao;
}

std::optional<Versao> VersaoDePe(std::uint64_t tamanho, const LeBytes& le) {
  const Leitor leitor(tamanho, le);
  auto estrutura = EstruturaDoPe(leitor, tamanho);
  if (!estrutura) return std::nullopt;
  const Pe imagem(leitor, std::move(estrutura->secoes));
  const auto dado = DadoDaVersao(imagem, estrutura->recursos);
  if (!dado) return std::nullopt;
  return VersaoDoBloco(imagem, dado->first, dado->second);
}

bool TemCabecalhosDePrograma(const std::filesystem::path& arquivo) {
  const auto tamanho = TamanhoArquivo(arquivo);
  const Alca lido = interno::AbreParaLer(arquivo);
  if (!tamanho || !lido.Valida()) return false;
  const LeBytes le = [&](std::uint64_t inicio, std::span<std::uint8_t> destino) {
    if (!interno::PoeEm(lido, inicio)) return false;
    for (std::size_t feitos = 0; feitos < destino.size();) {
      const auto n = interno::LeAte(lido, reinterpret_cast<char*>(destino.data()) + feitos,
                                    destino.size() - feitos);
      if (!n || n.valor() == 0) return false;
      feitos += n.valor();
    }
    return true;
  };
  const auto pe = InicioDoPe(Leitor(tamanho.valor(), le));
  return pe && *pe <= kInicioPeMaximo;
}

}  // namespace plataforma
