// The server as a directory reached as a path (a share, a mapping, a local directory): its checks,
// the one look at the published file, its digest, and the copy from it with the checks that prove
// the copy is one published version whole.

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "Aguarda.h"
#include "Arquivos.h"
#include "ComPrazo.h"
#include "CopiaDoServidor.h"
#include "DiretorioDePublicacao.h"
#include "DiretorioLocal.h"
#include "PublicacaoAssinada.h"
#include "Relogio.h"
#include "Resumo.h"
#include "ResumoPublicado.h"
#include "Servidor.h"
#include "Texto.h"
#include "Textos.h"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Times as FAT and some shares keep them: to two seconds.
constexpr std::int64_t kFolgaHorario = 2'000'000'000;
// How often the digest is read again while a publication is expected to write it.
constexpr auto kVoltaDoResumo = 250ms;

// What was published for the file: its digest, and, under a key, the signed publication's number.
struct Publicado {
  std::string sha256;
  std::optional<std::uint64_t> numero;
  bool operator==(const Publicado&) const = default;
};

std::int64_t SegundosAgora() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Reads what was published for the file: the digest beside it or, with a key, the signed
// statement, checked. Its thread owns everything it uses.
class LeitorDoPublicado {
 public:
  LeitorDoPublicado(fs::path resumo, fs::path declaracao, std::string chave, std::u16string F,
                    std::uint64_t minimo)
      : resumo_(std::move(resumo)),
        declaracao_(std::move(declaracao)),
        chave_(std::move(chave)),
        F_(std::move(F)),
        minimo_(minimo) {}

  bool Assinado() const { return !chave_.empty(); }

  // Nothing when nothing is published beside it (without a key only); the refusal's text, a
  // sentence of its own, when what is there cannot be read or, with a key, is not accepted.
  Resultado<std::optional<Publicado>> operator()() const {
    if (!Assinado()) {
      auto lido = LeResumoPublicado(resumo_);
      if (!lido) {
        return Erro{u"O resumo publicado do " + F_ + u" não pôde ser lido: " + Motivo(lido.erro())};
      }
      if (!lido.valor()) return std::optional<Publicado>();
      return std::optional<Publicado>(Publicado{*lido.valor(), std::nullopt});
    }
    // One byte past the largest statement tells one too large.
    auto texto = plataforma::LeInicioSeExiste(declaracao_, kDeclaracaoMaxima + 1);
    if (!texto) {
      return Erro{u"A publicação do " + F_ +
                  u" no servidor não tem a assinatura da chave das configurações. Nada foi feito."};
    }
    auto declaracao = ConfereDeclaracao(texto.valor(), chave_, F_, minimo_, SegundosAgora());
    if (!declaracao) return declaracao.erro();
    return std::optional<Publicado>(
        Publicado{declaracao.valor().sha256, declaracao.valor().numero});
  }

 private:
  fs::path resumo_;
  fs::path declaracao_;
  std::string chave_;
  std::u16string F_;
  std::uint64_t minimo_;
};

class ServidorEmDiretorio final : public Servidor {
 public:
  ServidorEmDiretorio(const Parametros& parametros, VistaAtualizacao& vista)
      : vista_(vista),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        prazo_(PrazoDe(parametros)),
        arquivo_(CaminhoEm(nservidor_, F_)),
        resumo_(CaminhoEm(nservidor_, NomeResumo(F_))),
        publicacao_(CaminhoEm(nservidor_, std::u16string(kNomeTravaPublicacao))),
        parametros_(parametros) {}

  Resultado<void> Confere() override {
    // A key that cannot be read refuses every run: never one without the check asked for.
    if (auto chave = Chave(); !chave) return chave.erro();
    enum class Problema { Nenhum, Diretorio, Arquivo, Leitura };
    // Its thread owns what it uses.
    const auto servidor = AguardaComPrazo(
        vista_,
        [diretorio = nservidor_, arquivo = arquivo_](Andamento&) -> std::pair<Problema, Erro> {
          if (!plataforma::DiretorioExiste(plataforma::CaminhoDeTexto(diretorio))) {
            return {Problema::Diretorio, {}};
          }
          if (!plataforma::ArquivoExiste(arquivo)) return {Problema::Arquivo, {}};
          if (auto tamanho = plataforma::TamanhoArquivo(arquivo); !tamanho) {
            return {Problema::Leitura, tamanho.erro()};
          }
          return {Problema::Nenhum, {}};
        },
        Prazo());
    if (!servidor) return Erro{NaoRespondeu()};
    switch (servidor->first) {
      case Problema::Nenhum:
        break;
      case Problema::Diretorio:
        return Erro{u"Caminho do servidor não encontrado: " + nservidor_};
      case Problema::Arquivo:
        return Erro{u"Arquivo " + F_ + u" não encontrado no servidor!"};
      case Problema::Leitura:
        return Erro{u"Não foi possível ler o " + F_ + u" no servidor: " + Motivo(servidor->second)};
    }
    return {};
  }

  // The file's state is the one call on the server when the program is current: it proves the
  // directory and the file are there. Only when it fails, or when there is a copy to make, is the
  // server looked at as the checks do.
  Resultado<bool> Atual(const std::optional<plataforma::EstadoArquivo>& local) override {
    if (auto chave = Chave(); !chave) return chave.erro();
    const auto servidor = AguardaComPrazo(
        vista_, [arquivo = arquivo_](Andamento&) { return plataforma::EstadoDoArquivo(arquivo); },
        Prazo());
    if (!servidor) return Erro{NaoRespondeu()};
    if (!*servidor) {
      if (auto conferiu = Confere(); !conferiu) return conferiu.erro();
      return Erro{u"Não foi possível ler o " + F_ + u" no servidor: " + Motivo(servidor->erro())};
    }
    if (local) {
      const std::int64_t diferenca = local->modificado - servidor->valor().modificado;
      if (local->tamanho == servidor->valor().tamanho && diferenca <= kFolgaHorario &&
          diferenca >= -kFolgaHorario) {
        return true;
      }
    }
    if (auto conferiu = Confere(); !conferiu) return conferiu.erro();
    return false;
  }

  // The file's state before the copy, to tell a file written while it is read, and the digest
  // published beside it.
  std::optional<Impedimento> Publicado() override {
    struct Origem {
      Resultado<plataforma::EstadoArquivo> estado;
      Resultado<std::optional<nucleo::Publicado>> publicado;
    };
    const auto& chave = Chave();
    if (!chave) return Impedimento{chave.erro().descricao};
    leitor_.emplace(resumo_, CaminhoEm(nservidor_, NomeDeclaracao(F_)), chave.valor(), F_,
                    chave.valor().empty()
                        ? 0
                        : DiretorioLocal(parametros_.Local, F_).NumeroAssinado(parametros_.Chave));
    const auto origem = AguardaComPrazo(
        vista_,
        [arquivo = arquivo_, leitor = *leitor_](Andamento&) {
          return Origem{plataforma::EstadoDoArquivo(arquivo), leitor()};
        },
        Prazo());
    if (!origem) return Impedimento{NaoRespondeu()};
    if (!origem->estado) return Impedimento{FalhaNaCopia(origem->estado.erro()), true};
    if (!origem->publicado) return Impedimento{origem->publicado.erro().descricao};
    antes_ = origem->estado.valor();
    publicado_ = origem->publicado.valor();
    return std::nullopt;
  }

  std::optional<Resultado<CopiaFeita>> Copia(const fs::path& destino,
                                             const std::u16string& copiando) override {
    const auto copiou = CopiaDoServidor(vista_, {arquivo_, destino, F_, copiando, Prazo()});
    if (!copiou) return std::nullopt;
    if (!*copiou) return copiou->erro();
    // What was copied: the file looked at, or one that a publication put in its place since.
    const plataforma::OrigemLida lida = copiou->valor();
    const bool mudou = MudouDuranteACopia(lida);
    // Someone writing the server's file while it was read leaves a copy of no version. Only the
    // digest can tell that from a publication's rename, where the system tells the state only by
    // the name: a copy that has a digest published for it is one version whole.
    if (mudou && !publicado_) return Erro{AlteradoNoServidor()};
    if (publicado_) {
      const bool substituido = mudou || lida.aoAbrir.tamanho != antes_.tamanho ||
                               lida.aoAbrir.modificado != antes_.modificado;
      if (auto conferiu = ConfereResumo(destino, substituido, mudou); !conferiu) {
        return conferiu.erro();
      }
    }
    // Where the file changed during the copy, its digest proved the copy whole.
    return CopiaFeita{mudou ? std::nullopt : std::optional(lida.aoAbrir.tamanho),
                      publicado_ ? publicado_->numero : std::nullopt};
  }

  std::u16string NaoRespondeu() const override {
    return u"O servidor não respondeu em " + Numero(static_cast<std::uint64_t>(prazo_)) + u" s: " +
           nservidor_;
  }

 private:
  std::chrono::seconds Prazo() const { return std::chrono::seconds(prazo_); }
  std::u16string FalhaNaCopia(const Erro& erro) const {
    return u"Falha ao copiar o " + F_ + u": " + Motivo(erro);
  }
  std::u16string AlteradoNoServidor() const {
    return u"O " + F_ + u" foi alterado no servidor durante a cópia";
  }

  // Whether the new copy, as it stands on the local disk, has the published digest. One that does
  // not may still be a publication whole that replaced both files during the copy: the digest is
  // read again, and a changed one that it matches is that publication's. A publication writes its
  // digest just after the file: while one is under way (its lock is in the server directory), or
  // where the copy read another file than the one looked at (`substituido`), the digest is read
  // again until it changes, for up to one deadline.
  Resultado<void> ConfereResumo(const fs::path& copia, bool substituido, bool mudou) {
    const auto calculado = Aguarda(vista_, [&] { return plataforma::Sha256DoArquivo(copia); });
    if (!calculado) return Erro{FalhaNaCopia(calculado.erro())};
    if (calculado.valor() == publicado_->sha256) return {};
    const auto denovo = AguardaComPrazo(
        vista_,
        [leitor = *leitor_, antigo = *publicado_, substituido, prazo = Prazo(),
         publicacao = publicacao_](Andamento& andamento) {
          const auto ate = std::chrono::steady_clock::now() + prazo;
          for (;;) {
            auto lido = leitor();
            andamento.Sinal();
            if (!lido || !lido.valor() || *lido.valor() != antigo ||
                std::chrono::steady_clock::now() >= ate || andamento.Desistiu() ||
                !(substituido || plataforma::ArquivoExiste(publicacao))) {
              return lido;
            }
            std::this_thread::sleep_for(kVoltaDoResumo);
          }
        },
        Prazo());
    if (denovo && *denovo && denovo->valor() && *denovo->valor() != *publicado_) {
      if (denovo->valor()->sha256 == calculado.valor()) {
        // Another publication, whole, and accepted as the first was.
        publicado_ = denovo->valor();
        return {};
      }
      return Erro{AlteradoNoServidor()};
    }
    if (mudou) return Erro{AlteradoNoServidor()};
    if (leitor_->Assinado()) {
      return Erro{u"O " + F_ + u" copiado não confere com a publicação assinada (SHA-256)"};
    }
    return Erro{u"O " + F_ + u" copiado não confere com o resumo publicado (SHA-256)"};
  }

  // The settings' key (DER), empty without one; the refusal of one that cannot be read. Read once.
  const Resultado<std::string>& Chave() {
    if (!chave_) {
      chave_.emplace(parametros_.Chave.empty() ? Resultado<std::string>(std::string())
                                               : ChaveDasConfiguracoes(parametros_.Chave));
    }
    return *chave_;
  }

  VistaAtualizacao& vista_;
  const std::u16string F_;
  const std::u16string nservidor_;
  // Seconds the server has to answer a call.
  const int prazo_;
  const fs::path arquivo_;
  const fs::path resumo_;
  // The lock of a publication under way, which writes the digest just after the file.
  const fs::path publicacao_;
  const Parametros parametros_;
  // What Publicado found: the file's state, and what was published for it (when anything is),
  // and how it is read again.
  plataforma::EstadoArquivo antes_;
  std::optional<nucleo::Publicado> publicado_;
  std::optional<LeitorDoPublicado> leitor_;
  std::optional<Resultado<std::string>> chave_;
};

}  // namespace

int PrazoDe(const Parametros& parametros) { return std::clamp(parametros.Prazo, 1, kPrazoMaximo); }

std::unique_ptr<Servidor> AbreServidor(const Parametros& parametros, VistaAtualizacao& vista) {
  return std::make_unique<ServidorEmDiretorio>(parametros, vista);
}

}  // namespace nucleo
