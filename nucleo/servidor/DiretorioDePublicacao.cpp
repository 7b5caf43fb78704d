/*
 * Carries out, one method for each step, the publication of a file in the server's directory.
 * TomaTrava comes before anything is written, since every publication of the program uploads to
 * the same "F.publicando". Envia or EnviaTexto fills that file, ResumoDoEnviado and
 * DataDaPublicacao work on it, and Troca puts it in the published file's place, keeping the
 * previous one as a backup. The digests, statements and backups beside it have steps of their own.
 * The work run under a deadline holds copies of the members, so it can outlive the object; where a
 * step answers an optional Resultado, an empty optional means silence and an error inside it is a
 * failure that was reported.
 */
#include "nucleo/servidor/DiretorioDePublicacao.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/diretorio/Manifesto.h"
#include "nucleo/servidor/CopiaDoServidor.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "nucleo/servidor/PublicadoNoServidor.h"
#include "nucleo/servidor/ResumoPublicado.h"
#include "nucleo/servidor/ResumosDosBackups.h"
#include "nucleo/servidor/Servidor.h"
#include "plataforma/Relogio.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"
#include "plataforma/Trava.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How often a step that workstations hold back is tried again.
constexpr auto kVoltaEmUso = 250ms;

}  // namespace

// `servidor_` and `publicando_` are built from `nservidor_` and `F_`, so the class must declare
// those two first.
DiretorioDePublicacao::DiretorioDePublicacao(const Parametros& parametros, VistaAtualizacao& vista)
    : vista_(vista),
      F_(parametros.Arquivo),
      nservidor_(parametros.Servidor),
      prazo_(std::chrono::seconds(PrazoDe(parametros))),
      servidor_(nservidor_, F_),
      publicando_(CaminhoEm(nservidor_, F_ + u".publicando")) {}

Resultado<void> DiretorioDePublicacao::Confere() {
  // A web server is only read: what it serves is published in its directory.
  if (EhEnderecoDaWeb(nservidor_)) {
    return Erro{u"o servidor das configurações é um endereço da web (" +
                ServidorParaMostrar(nservidor_) +
                u"), que só se lê; publique no diretório que esse servidor serve, com Servidor= "
                u"apontando para ele. Nada foi feito."};
  }
  const auto diretorio = AguardaComPrazo(
      vista_,
      [dir = plataforma::CaminhoDeTexto(nservidor_)](Andamento&) {
        return plataforma::DiretorioExiste(dir);
      },
      prazo_);
  // Silence is told apart from absence, so a slow server is not reported as a wrong path.
  if (!diretorio) return Erro{NaoRespondeu()};
  // An empty setting is refused whatever the directory test answered for an empty path.
  if (nservidor_.empty() || !*diretorio) {
    return Erro{u"caminho do servidor não encontrado: " + nservidor_};
  }
  return {};
}

// Confere goes first, so that a missing directory is not taken for one without a manifest. The
// manifest's presence alone decides; it is not read.
Resultado<void> DiretorioDePublicacao::ConfereUmArquivo() {
  if (auto conferiu = Confere(); !conferiu) return conferiu;
  const auto muitos = AguardaComPrazo(
      vista_,
      [manifesto = servidor_.Em(NomeManifesto(F_))](Andamento&) {
        return plataforma::ArquivoExiste(manifesto);
      },
      prazo_);
  if (!muitos) return Erro{NaoRespondeu()};
  if (*muitos) {
    return Erro{u"o " + F_ + u" está publicado como um programa de muitos arquivos (" +
                NomeManifesto(F_) + u"); publique o diretório inteiro, ou apague o " +
                NomeManifesto(F_) +
                u" do servidor para voltar a publicar só um arquivo. Nada foi feito."};
  }
  return {};
}

// Two limits apply: kEsperaOutraPublicacao for the other publication to end, and `prazo_` for the
// server's silence. The signal given at each turn of the wait keeps the second from running out
// during the first.
Resultado<void> DiretorioDePublicacao::TomaTrava() {
  using Tentativa = Resultado<std::optional<plataforma::Trava>>;
  bool disse = false;
  auto resultado = AguardaComPrazo(
      vista_,
      [arquivo = CaminhoEm(nservidor_, std::u16string(kNomeTravaPublicacao)),
       F = F_](Andamento& andamento) -> Tentativa {
        return EsperaTrava(
            arquivo, kEsperaOutraPublicacao,
            [&] {
              // No copy runs here: `copiando` is borrowed to tell the waiting side that the lock
              // is taken, and the signal wakes it to say so.
              andamento.copiando = true;
              andamento.Sinal(true);
            },
            [&] {
              andamento.Sinal();
              return andamento.Desistiu();
            },
            u"outra publicação do " + F + u" está em andamento.");
      },
      [&](const Andamento& andamento) {
        // `disse` keeps the message to a single time, however often this check runs.
        if (andamento.copiando && !disse) {
          disse = true;
          Mostra(u"Aguardando outra publicação do " + F_ + u"...");
        }
        return andamento.SemSinalHa() < prazo_;
      });
  if (!resultado) return Erro{NaoRespondeu()};
  if (!*resultado) return resultado->erro();
  // Kept in the member, so the lock outlasts this call and covers the steps that follow.
  trava_ = std::move(*resultado).valor();
  return {};
}

// Writes to the temporary name only; the published file stays as it is until Troca.
std::optional<Resultado<plataforma::OrigemLida>> DiretorioDePublicacao::Envia(
    const fs::path& origem, const std::u16string& copiando) {
  return CopiaDoServidor(vista_, {origem, publicando_, F_, copiando, prazo_, {}, {}});
}

std::optional<Resultado<void>> DiretorioDePublicacao::EnviaTexto(std::string bytes) {
  return AguardaComPrazo(
      vista_,
      [caminho = publicando_, bytes = std::move(bytes)](Andamento&) -> Resultado<void> {
        // What a publication cut short left under the name goes first.
        if (plataforma::ArquivoExiste(caminho)) {
          // A leftover that cannot be removed ends the step with its error, before a byte is
          // written.
          if (auto apagou = plataforma::ApagaArquivo(caminho); !apagou) return apagou;
        }
        return plataforma::CriaArquivoDuravel(caminho, bytes);
      },
      prazo_);
}

// Reads the file back from the server, so the digest is of what arrived there and not of what was
// sent.
std::optional<Resultado<std::string>> DiretorioDePublicacao::ResumoDoEnviado() {
  return AguardaComPrazo(
      vista_,
      [caminho = publicando_](Andamento& andamento) {
        return plataforma::Sha256DoArquivo(caminho, [&] {
          andamento.Sinal();
          return true;
        });
      },
      prazo_);
}

// Gives the uploaded file a date later than the published one's by at least kFolgaDaPublicacao,
// even when this machine's clock is behind. It must run before Troca, while both files are there
// to compare.
std::optional<Resultado<void>> DiretorioDePublicacao::DataDaPublicacao() {
  return AguardaComPrazo(
      vista_,
      [novo = publicando_, atual = servidor_.Local()](Andamento&) {
        const auto agora = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        std::int64_t quando = agora;
        // For example, with the published file dated 12:00:10 and the clock here at 12:00:00, the
        // new date is 12:00:10 plus the margin. With no published file, or one whose state cannot
        // be read, the present time stands.
        if (const auto publicado = plataforma::EstadoDoArquivo(atual)) {
          quando = std::max<std::int64_t>(
              quando,
              publicado.valor().modificado + std::chrono::nanoseconds(kFolgaDaPublicacao).count());
        }
        return plataforma::PoeModificacao(novo, quando);
      },
      prazo_);
}

std::optional<plataforma::Versao> DiretorioDePublicacao::VersaoPublicada() {
  const auto versao = AguardaComPrazo(
      vista_,
      [atual = servidor_.Local()](Andamento&) { return plataforma::VersaoDoArquivo(atual); },
      prazo_);
  // No answer and a file without a version look the same to the caller.
  return versao ? *versao : std::nullopt;
}

// Tries the swap again while workstations hold the file, for up to kPrazosDaCopia deadlines: with
// a deadline of 10 s, about 60 s. Answers the backup's path, or an empty path when there was
// nothing to keep.
std::optional<Resultado<fs::path>> DiretorioDePublicacao::Troca() {
  const plataforma::DataHora agora = plataforma::AgoraLocal();
  bool disse = false;
  return AguardaComPrazo(
      vista_,
      [novo = publicando_, dir = servidor_, agora,
       limite = kPrazosDaCopia * prazo_](Andamento& andamento) -> Resultado<fs::path> {
        const auto ate = std::chrono::steady_clock::now() + limite;
        // Chosen once, before the loop, so that every try uses the same name and the clean-up has
        // one file to remove.
        const fs::path backup = dir.NovoBackup(agora);
        for (;;) {
          // A share without links copies the previous version, a sign of life at each piece.
          auto trocou = plataforma::SubstituiGuardando(novo, dir.Local(), backup, [&] {
            andamento.Sinal();
            return !andamento.Desistiu();
          });
          andamento.Sinal();
          // The first publication has no previous version to keep.
          if (trocou) return plataforma::ArquivoExiste(backup) ? backup : fs::path();
          // Only a file in use is worth another try; any other error ends the step at once.
          if (!plataforma::EmUsoPorOutros(trocou.erro()) ||
              std::chrono::steady_clock::now() >= ate || andamento.Desistiu()) {
            // What a try kept of the previous version goes, once that version is still in
            // place.
            if (plataforma::ArquivoExiste(dir.Local())) {
              // With no file under the published name the backup stays, since it may be the only
              // copy left of the previous version.
              [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(backup);
            }
            return trocou.erro();
          }
          // Borrowed as in TomaTrava, here to say that workstations are being waited for. The
          // signal before each pause keeps `prazo_` from running out while the tries go on.
          andamento.copiando = true;
          andamento.Sinal(true);
          std::this_thread::sleep_for(kVoltaEmUso);
        }
      },
      [&](const Andamento& andamento) {
        if (andamento.copiando && !disse) {
          disse = true;
          Mostra(u"Aguardando as estações que estão copiando o " + F_ + u"...");
        }
        return andamento.SemSinalHa() < prazo_;
      });
}

// The line has the form that sha256sum -c reads: the digest, two spaces and the file's name.
std::optional<Resultado<void>> DiretorioDePublicacao::GravaResumo(const std::string& resumo) {
  return AguardaComPrazo(
      vista_,
      [caminho = CaminhoEm(nservidor_, NomeResumo(F_)),
       linha = resumo + "  " + plataforma::ParaUtf8(F_) + "\n"](Andamento&) {
        return plataforma::SubstituiArquivo(caminho, linha);
      },
      prazo_);
}

std::optional<std::string> DiretorioDePublicacao::DeclaracaoPublicada() {
  // The published file's statement is named by the same rule as a backup's, so its own name serves
  // here.
  return DeclaracaoDoBackup(F_);
}

// Whether `arquivo` is inside the server's directory at any depth. MesmoLugar compares places and
// not spellings, so the same directory written another way still matches.
std::optional<bool> DiretorioDePublicacao::Contem(const fs::path& arquivo) {
  return AguardaComPrazo(
      vista_,
      [servidor = plataforma::CaminhoDeTexto(nservidor_), arquivo](Andamento&) {
        // Up to the root by "..", a relative path too, without the library's absolute() (which
        // would cost the Windows program a quarter of a megabyte).
        fs::path pasta = arquivo.has_parent_path() ? arquivo.parent_path() : fs::path(".");
        // For "a/b/x.exe" it looks at "a/b", "a/b/..", "a/b/../.." and so on. The root is where
        // going up leads to the same place; the count ends the walk if that never shows.
        for (int i = 0; i < 64; ++i) {
          if (plataforma::MesmoLugar(pasta, servidor)) return true;
          fs::path acima = pasta / "..";
          if (plataforma::MesmoLugar(acima, pasta)) break;
          pasta = std::move(acima);
        }
        return false;
      },
      prazo_);
}

// No answer and a failed read both come back as nothing; kDeclaracaoMaxima bounds what is read.
std::optional<std::string> DiretorioDePublicacao::DeclaracaoDoBackup(const std::u16string& backup) {
  const auto lido = AguardaComPrazo(
      vista_,
      [caminho = CaminhoEm(nservidor_, NomeDeclaracao(backup))](Andamento&) {
        return plataforma::LeInicioSeExiste(caminho, kDeclaracaoMaxima);
      },
      prazo_);
  if (!lido || !*lido) return std::nullopt;
  return lido->valor();
}

// The result is dropped: a statement that could not be kept does not stop the publication. Only
// the backup's file name is used, so the statement goes into the server's directory.
void DiretorioDePublicacao::GuardaDeclaracaoDoBackup(const fs::path& backup,
                                                     const std::string& texto) {
  [[maybe_unused]] const auto guardou = AguardaComPrazo(
      vista_,
      [caminho =
           CaminhoEm(nservidor_, NomeDeclaracao(plataforma::TextoDeCaminho(backup.filename()))),
       texto](Andamento&) { return plataforma::SubstituiArquivo(caminho, texto); },
      prazo_);
}

// An empty `texto` means a publication without a statement: the one there is deleted, so that it
// does not stay beside a file it does not describe. None to delete counts as success.
std::optional<Resultado<void>> DiretorioDePublicacao::GravaDeclaracao(const std::string& texto) {
  return AguardaComPrazo(
      vista_,
      [caminho = CaminhoEm(nservidor_, NomeDeclaracao(F_)), texto](Andamento&) -> Resultado<void> {
        if (!texto.empty()) return plataforma::SubstituiArquivo(caminho, texto);
        if (!plataforma::ArquivoExiste(caminho)) return {};
        return plataforma::ApagaArquivo(caminho);
      },
      prazo_);
}

// Answers what the digest file says, without reading the published file; Compara is the one that
// reads its bytes.
std::optional<std::string> DiretorioDePublicacao::ResumoPublicado() {
  const auto lido = AguardaComPrazo(
      vista_,
      [caminho = CaminhoEm(nservidor_, NomeResumo(F_))](Andamento&) {
        return LeResumoPublicado(caminho);
      },
      prazo_);
  if (!lido || !*lido) return std::nullopt;
  return lido->valor();
}

// Writes the whole list anew. Without a `resumo` the backup's entry is only removed, so an older
// digest under that name does not remain.
void DiretorioDePublicacao::AnotaResumoDoBackup(const fs::path& backup,
                                                const std::optional<std::string>& resumo) {
  [[maybe_unused]] const auto anotou = AguardaComPrazo(
      vista_,
      [dir = servidor_, lista = CaminhoEm(nservidor_, NomeResumosDosBackups(F_)),
       nome = plataforma::TextoDeCaminho(backup.filename()), resumo](Andamento&) {
        auto resumos = LeArquivoDeResumosDosBackups(lista);
        const auto backups = dir.Backups();
        // Drops this backup's earlier entry and those whose backup is gone: with A and B listed, B
        // and C on the server and C being noted, the list becomes B and C.
        std::erase_if(resumos, [&](const auto& anotado) {
          return anotado.first == nome ||
                 std::none_of(backups.begin(), backups.end(),
                              [&](const auto& b) { return b.second == anotado.first; });
        });
        if (resumo) resumos.emplace_back(nome, *resumo);
        return plataforma::SubstituiArquivo(lista, TextoDosResumosDosBackups(resumos));
      },
      prazo_);
}

std::size_t DiretorioDePublicacao::Poda(int manter, const fs::path& feito) {
  const auto apagados = AguardaComPrazo(
      vista_,
      [dir = servidor_, manter, feito](Andamento&) {
        dir.AnotaBackup(plataforma::TextoDeCaminho(feito.filename()));
        // Listed before the pruning, because afterwards the names of the deleted backups could not
        // be known.
        const auto antes = dir.Backups();
        const std::size_t podados = dir.Poda(manter, feito);
        // The statement kept beside a backup goes with it.
        const auto depois = dir.Backups();
        // Only a backup missing from the second list loses its statement; one that could not be
        // deleted keeps it.
        for (const auto& [ordem, nome] : antes) {
          if (std::find(depois.begin(), depois.end(), std::pair(ordem, nome)) == depois.end()) {
            [[maybe_unused]] const auto apagou =
                plataforma::ApagaArquivo(dir.Em(NomeDeclaracao(nome)));
          }
        }
        // Counts backups only, not the statements deleted with them.
        return podados;
      },
      prazo_);
  return apagados.value_or(0);
}

// Goes from the cheapest test to the dearest: existence, size and only then the digest, so a file
// of another size is never read.
std::optional<DiretorioDePublicacao::JaPublicado> DiretorioDePublicacao::Compara(
    const std::string& resumo, std::uint64_t tamanho) {
  return AguardaComPrazo(
      vista_,
      [atual = servidor_.Local(), resumo, tamanho](Andamento& andamento) {
        const auto publicado = plataforma::EstadoDoArquivo(atual);
        if (!publicado) {
          // A file that is there but whose state cannot be read counts as another one, so it is
          // not mistaken for a first publication.
          return plataforma::ArquivoExiste(atual) ? JaPublicado::Outro : JaPublicado::Nada;
        }
        if (publicado.valor().tamanho != tamanho) return JaPublicado::Outro;
        // Its own bytes, not the digest beside it: a damaged copy is published again.
        const auto proprio = plataforma::Sha256DoArquivo(atual, [&] {
          andamento.Sinal();
          return true;
        });
        // Only a digest that was read and is equal gives Este; a failed read leads to publishing
        // again.
        return proprio && proprio.valor() == resumo ? JaPublicado::Este : JaPublicado::Outro;
      },
      prazo_);
}

// The result is dropped: if the file stays, the next Envia or EnviaTexto removes it before
// writing.
void DiretorioDePublicacao::ApagaEnviado() {
  [[maybe_unused]] const auto apagou = AguardaComPrazo(
      vista_, [caminho = publicando_](Andamento&) { return plataforma::ApagaArquivo(caminho); },
      prazo_);
}

std::u16string DiretorioDePublicacao::NaoRespondeu() const {
  return u"o servidor não respondeu em " + Numero(static_cast<std::uint64_t>(prazo_.count())) +
         u" s: " + nservidor_;
}

void DiretorioDePublicacao::Mostra(const std::u16string& texto) {
  vista_.MostraTexto(texto);
  vista_.Bombeia();
}

}  // namespace nucleo
