#include "nucleo/diretorio/TrocaDeArquivos.h"

#include <string_view>
#include <utility>

#include "nucleo/diretorio/Backups.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/diretorio/Manifesto.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCabecalho = "Troca do Atualizador 1\n";
// The journal names at most the files of one manifest, each with a letter and a line's end.
constexpr std::size_t kLimiteDaTroca = std::size_t{16} << 20;

char Letra(Mudanca::Tipo tipo) {
  switch (tipo) {
    case Mudanca::Tipo::Muda:
      return 'M';
    case Mudanca::Tipo::Novo:
      return 'N';
    case Mudanca::Tipo::Sai:
      return 'S';
  }
  return 'M';
}

struct Diario {
  std::u16string backup;
  std::vector<Mudanca> mudancas;
};

std::string TextoDoDiario(const Diario& diario) {
  std::string texto(kCabecalho);
  texto += plataforma::ParaUtf8(diario.backup) + '\n';
  for (const auto& m : diario.mudancas)
    texto += std::string(1, Letra(m.tipo)) + ' ' + m.caminho + '\n';
  return texto;
}

std::optional<Diario> LeDiario(std::u16string_view F, std::string_view texto) {
  if (!texto.starts_with(kCabecalho)) return std::nullopt;
  texto.remove_prefix(kCabecalho.size());
  Diario diario;
  bool primeira = true;
  while (!texto.empty()) {
    const auto fim = texto.find('\n');
    // A journal cut in its writing is never one whose switch began: it reached the disk whole
    // before anything moved.
    if (fim == std::string_view::npos) return std::nullopt;
    const std::string_view linha = texto.substr(0, fim);
    texto.remove_prefix(fim + 1);
    if (primeira) {
      const auto backup = plataforma::DeUtf8Estrito(linha);
      // Only a backup directory's name of this program: never a path elsewhere.
      if (!backup || NomeComCaminho(*backup) || !LeNomeBackup(F, *backup + u".exe")) {
        return std::nullopt;
      }
      diario.backup = *backup;
      primeira = false;
      continue;
    }
    if (linha.size() < 3 || linha[1] != ' ') return std::nullopt;
    Mudanca m;
    switch (linha[0]) {
      case 'M':
        m.tipo = Mudanca::Tipo::Muda;
        break;
      case 'N':
        m.tipo = Mudanca::Tipo::Novo;
        break;
      case 'S':
        m.tipo = Mudanca::Tipo::Sai;
        break;
      default:
        return std::nullopt;
    }
    m.caminho = std::string(linha.substr(2));
    // Whoever writes the local directory may have written this file too: a path out of the
    // program's directory is never followed.
    if (CaminhoRecusado(m.caminho)) return std::nullopt;
    diario.mudancas.push_back(std::move(m));
  }
  if (primeira) return std::nullopt;
  return diario;
}

// Puts every file the switch moved back under its name, and removes what it brought: the previous
// version whole. The first error, if any (what follows it is still tried).
Resultado<void> Volta(const fs::path& local, const fs::path& backup,
                      const std::vector<Mudanca>& mudancas) {
  Resultado<void> resultado;
  const auto anota = [&](Resultado<void> r) {
    if (!r && resultado) resultado = std::move(r);
  };
  for (const auto& m : mudancas) {
    const fs::path lugar = NoDiretorio(local, m.caminho);
    const fs::path guardado = NoDiretorio(backup, m.caminho);
    const fs::path preparado = Preparado(local, m.caminho);
    if (plataforma::ArquivoExiste(preparado)) anota(plataforma::ApagaArquivo(preparado));
    if (m.tipo == Mudanca::Tipo::Novo) {
      if (plataforma::ArquivoExiste(lugar)) anota(plataforma::ApagaArquivo(lugar));
      continue;
    }
    // Moved aside: whatever took its name goes, and it comes back.
    if (plataforma::ArquivoExiste(guardado)) {
      if (plataforma::ArquivoExiste(lugar)) anota(plataforma::ApagaArquivo(lugar));
      anota(plataforma::RenomeiaArquivo(guardado, lugar));
    }
  }
  return resultado;
}

// The changes as the directory holds them: a file that changes but is missing here is new, a new
// one that stands here already changes (it is kept in the backup), and one that goes but is
// missing is left out. The journal then says what the directory holds, and the repair never
// mistakes one version's file for the other's.
std::vector<Mudanca> ComoEsta(const fs::path& local, const std::vector<Mudanca>& pedidas) {
  std::vector<Mudanca> mudancas;
  for (Mudanca m : pedidas) {
    const bool existe = plataforma::ArquivoExiste(NoDiretorio(local, m.caminho));
    if (m.tipo == Mudanca::Tipo::Muda && !existe) m.tipo = Mudanca::Tipo::Novo;
    if (m.tipo == Mudanca::Tipo::Novo && existe) m.tipo = Mudanca::Tipo::Muda;
    if (m.tipo == Mudanca::Tipo::Sai && !existe) continue;
    mudancas.push_back(std::move(m));
  }
  return mudancas;
}

// A backup directory of its own, never one there already.
std::u16string BackupNovo(const fs::path& local, std::u16string_view F,
                          const plataforma::DataHora& agora) {
  for (int vez = 1;; ++vez) {
    std::u16string nome = NomeDoBackupDeDiretorio(F, agora, vez);
    const fs::path candidato = local / plataforma::CaminhoDeTexto(nome);
    if (!plataforma::DiretorioExiste(candidato) && !plataforma::ArquivoExiste(candidato)) {
      return nome;
    }
  }
}

}  // namespace

Resultado<void> CriaPais(const fs::path& raiz, const fs::path& arquivo) {
  fs::path atual = raiz;
  const fs::path relativo = arquivo.lexically_relative(raiz).parent_path();
  for (const auto& parte : relativo) {
    atual /= parte;
    if (auto criou = plataforma::CriaDiretorio(atual); !criou) return criou;
  }
  return {};
}

fs::path Preparado(const fs::path& local, const std::string& caminho) {
  fs::path preparado = NoDiretorio(local, caminho);
  preparado += u".atualizador-novo";
  return preparado;
}

std::u16string NomeDaTroca(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".troca";
}
std::u16string NomeDoRegistroNovo(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".manifesto.novo";
}
std::u16string NomeDoRegistroInstalado(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".manifesto";
}

std::u16string NomeDoBackupDeDiretorio(std::u16string_view arquivo,
                                       const plataforma::DataHora& quando, int vez) {
  std::u16string nome = NomeBackup(arquivo, quando, vez);
  // The backup name of the main file, without its ".exe".
  nome.resize(nome.size() - 4);
  return nome;
}

Resultado<fs::path> TrocaArquivos(const fs::path& local, const std::u16string& F,
                                  const std::vector<Mudanca>& pedidas, const std::string& registro,
                                  const plataforma::DataHora& agora) {
  const std::vector<Mudanca> mudancas = ComoEsta(local, pedidas);
  const fs::path diario = local / plataforma::CaminhoDeTexto(NomeDaTroca(F));
  const fs::path novo = local / plataforma::CaminhoDeTexto(NomeDoRegistroNovo(F));
  const fs::path instalado = local / plataforma::CaminhoDeTexto(NomeDoRegistroInstalado(F));
  const std::u16string nomeBackup = BackupNovo(local, F, agora);
  const fs::path backup = local / plataforma::CaminhoDeTexto(nomeBackup);

  // The new record first, under its own name: while it stands there, the journal's switch is not
  // made.
  if (plataforma::ArquivoExiste(novo)) {
    if (auto apagou = plataforma::ApagaArquivo(novo); !apagou) return apagou.erro();
  }
  if (auto gravou = plataforma::CriaArquivoDuravel(novo, registro); !gravou) return gravou.erro();
  if (auto gravou = plataforma::CriaArquivoDuravel(diario, TextoDoDiario({nomeBackup, mudancas}));
      !gravou) {
    [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(novo);
    return gravou.erro();
  }
  plataforma::PontoDeFalha("troca-diario");
  const auto desfaz = [&](const Erro& erro) -> Resultado<fs::path> {
    if (Volta(local, backup, mudancas)) {
      [[maybe_unused]] const auto a = plataforma::ApagaArquivo(novo);
      [[maybe_unused]] const auto b = plataforma::ApagaArquivo(diario);
    }
    return erro;
  };
  if (auto criou = plataforma::CriaDiretorio(backup); !criou) return desfaz(criou.erro());
  for (const auto& m : mudancas) {
    if (m.tipo == Mudanca::Tipo::Novo) continue;
    const fs::path lugar = NoDiretorio(local, m.caminho);
    const fs::path guardado = NoDiretorio(backup, m.caminho);
    if (auto criou = CriaPais(backup, guardado); !criou) return desfaz(criou.erro());
    if (auto moveu = plataforma::RenomeiaArquivo(lugar, guardado); !moveu) {
      return desfaz(moveu.erro());
    }
    plataforma::PontoDeFalha("troca-afastado");
  }
  for (const auto& m : mudancas) {
    if (m.tipo == Mudanca::Tipo::Sai) continue;
    const fs::path lugar = NoDiretorio(local, m.caminho);
    if (auto criou = CriaPais(local, lugar); !criou) return desfaz(criou.erro());
    if (auto pos = plataforma::RenomeiaArquivo(Preparado(local, m.caminho), lugar); !pos) {
      return desfaz(pos.erro());
    }
    plataforma::PontoDeFalha("troca-posto");
  }
  // The step that makes the new version the one in place: the previous record is kept with its
  // files.
  if (auto registrou = plataforma::SubstituiGuardando(
          novo, instalado, backup / plataforma::CaminhoDeTexto(NomeDoRegistroInstalado(F)));
      !registrou) {
    return desfaz(registrou.erro());
  }
  plataforma::PontoDeFalha("troca-registrada");
  [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(diario);
  return backup;
}

std::optional<Resultado<ReparoDaTroca>> ReparaTroca(const fs::path& local,
                                                    const std::u16string& F) {
  const fs::path diario = local / plataforma::CaminhoDeTexto(NomeDaTroca(F));
  const fs::path novo = local / plataforma::CaminhoDeTexto(NomeDoRegistroNovo(F));
  const auto lido = plataforma::LeInicioSeExiste(diario, kLimiteDaTroca);
  if (!lido) return Resultado<ReparoDaTroca>(lido.erro());
  if (!lido.valor()) return std::nullopt;
  const auto lidoDiario = LeDiario(F, *lido.valor());
  if (!lidoDiario) {
    return Resultado<ReparoDaTroca>(
        Erro{u"o diário da troca " + plataforma::TextoDeCaminho(diario) + u" não pôde ser lido"});
  }
  const fs::path backup = local / plataforma::CaminhoDeTexto(lidoDiario->backup);
  ReparoDaTroca reparo{false, backup};
  // The new record still under its own name: the switch had not made the new version the one in
  // place.
  if (plataforma::ArquivoExiste(novo)) {
    if (auto voltou = Volta(local, backup, lidoDiario->mudancas); !voltou) {
      return Resultado<ReparoDaTroca>(voltou.erro());
    }
    if (auto apagou = plataforma::ApagaArquivo(novo); !apagou) {
      return Resultado<ReparoDaTroca>(apagou.erro());
    }
    reparo.voltou = true;
  }
  if (auto apagou = plataforma::ApagaArquivo(diario); !apagou) {
    return Resultado<ReparoDaTroca>(apagou.erro());
  }
  return Resultado<ReparoDaTroca>(reparo);
}

}  // namespace nucleo
