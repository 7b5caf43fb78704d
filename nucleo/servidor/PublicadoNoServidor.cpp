#include "nucleo/servidor/PublicadoNoServidor.h"

#include <thread>
#include <utility>

#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/Causas.h"
#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/servidor/CopiaDoServidor.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "nucleo/servidor/ResumoPublicado.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

using namespace std::chrono_literals;

// How often the digest is read again while a publication is expected to write it.
constexpr auto kVoltaDoResumo = 250ms;

std::int64_t SegundosAgora() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

LeitorDoPublicado::LeitorDoPublicado(LeituraDoServidor le, std::string chave, std::u16string F,
                                     std::uint64_t minimo)
    : le_(std::move(le)), chave_(std::move(chave)), F_(std::move(F)), minimo_(minimo) {}

Resultado<std::optional<Publicado>> LeitorDoPublicado::operator()() const {
  if (!Assinado()) {
    auto lido = ResumoDoLido(le_(NomeResumo(F_), kLimiteResumo));
    if (!lido) {
      return Erro{u"O resumo publicado do " + F_ + u" não pôde ser lido: " + Motivo(lido.erro())};
    }
    if (!lido.valor()) return std::optional<Publicado>();
    return std::optional<Publicado>(
        Publicado{*lido.valor(), std::nullopt, std::nullopt, std::nullopt});
  }
  // One byte past the largest statement tells one too large.
  auto texto = le_(NomeDeclaracao(F_), kDeclaracaoMaxima + 1);
  if (!texto) {
    return Erro{u"A publicação do " + F_ +
                    u" no servidor não tem a assinatura da chave das configurações. Nada foi "
                    u"feito.",
                0, causa::kRecusadoAssinatura};
  }
  auto declaracao = ConfereDeclaracao(texto.valor(), chave_, F_, minimo_, SegundosAgora());
  if (!declaracao) return declaracao.erro();
  const Declaracao& d = declaracao.valor();
  return std::optional<Publicado>(Publicado{d.sha256, d.numero, d.tamanho, d.validade});
}

ServidorComPublicado::ServidorComPublicado(const Parametros& parametros, VistaAtualizacao& vista,
                                           RegistroDaAssinada registro)
    : vista_(vista),
      registroDaAssinada_(std::move(registro)),
      F_(parametros.Arquivo),
      nservidor_(parametros.Servidor),
      parametros_(parametros),
      prazo_(PrazoDe(parametros)) {}

std::u16string ServidorComPublicado::NaoRespondeu() const {
  return u"O servidor não respondeu em " + Numero(static_cast<std::uint64_t>(prazo_)) + u" s: " +
         ServidorParaMostrar(nservidor_);
}

std::u16string ServidorComPublicado::FalhaNaCopia(const Erro& erro) const {
  return u"Falha ao copiar o " + F_ + u": " + Motivo(erro);
}

std::u16string ServidorComPublicado::AlteradoNoServidor() const {
  return u"O " + F_ + u" foi alterado no servidor durante a cópia";
}

const Resultado<std::string>& ServidorComPublicado::Chave() {
  if (!chave_) {
    chave_.emplace(parametros_.Chave.empty() ? Resultado<std::string>(std::string())
                                             : ChaveDasConfiguracoes(parametros_.Chave));
  }
  return *chave_;
}

const Resultado<std::optional<AssinadaInstalada>>& ServidorComPublicado::Registro() {
  if (!registro_) {
    registro_.emplace(Aguarda(vista_, [&] {
      return registroDaAssinada_ ? registroDaAssinada_()
                                 : Resultado<std::optional<AssinadaInstalada>>(std::nullopt);
    }));
  }
  return *registro_;
}

LeitorDoPublicado ServidorComPublicado::NovoLeitor(LeituraDoServidor le) {
  const std::string& chave = Chave().valor();
  std::uint64_t minimo = 0;
  if (!chave.empty() && Registro() && Registro().valor()) minimo = Registro().valor()->numero;
  return LeitorDoPublicado(std::move(le), chave, F_, minimo);
}

std::optional<AssinadaInstalada> ServidorComPublicado::AssinadaDoPublicado() const {
  if (!publicado_ || !publicado_->numero) return std::nullopt;
  return AssinadaInstalada{*publicado_->numero, publicado_->validade};
}

Resultado<bool> ServidorComPublicado::AtualSobAChave(const plataforma::EstadoArquivo& local,
                                                     LeituraDoServidor le) {
  if (Chave().valor().empty()) return true;
  const auto& registro = Registro();
  if (!registro) return registro.erro();
  if (registro.valor() &&
      (!registro.valor()->validade || SegundosAgora() <= *registro.valor()->validade)) {
    return true;
  }
  // Nothing installed under this key here, or its validity has passed: the statement decides,
  // against the local copy itself.
  leitor_.emplace(NovoLeitor(std::move(le)));
  const auto lido = AguardaComPrazo(
      vista_, [leitor = *leitor_](Andamento&) { return leitor(); }, Prazo());
  if (!lido) return Erro{NaoRespondeu()};
  if (!*lido) return lido->erro();
  const auto& publicado = lido->valor();
  if (!publicado || !publicado->tamanho || *publicado->tamanho != local.tamanho) return false;
  const std::filesystem::path copia = CaminhoEm(parametros_.Local, F_);
  const auto resumo = Aguarda(vista_, [&] { return plataforma::Sha256DoArquivo(copia); });
  if (!resumo || resumo.valor() != publicado->sha256) return false;
  confirmada_ = AssinadaInstalada{publicado->numero.value_or(0), publicado->validade};
  return true;
}

plataforma::LimiteDaCopia ServidorComPublicado::Limite() const {
  plataforma::LimiteDaCopia limite;
  if (publicado_ && publicado_->tamanho) limite.maximo = *publicado_->tamanho;
  limite.semLigacao = true;
  return limite;
}

std::optional<Impedimento> ServidorComPublicado::ConfereEspaco(std::uint64_t tamanho) const {
  if (publicado_ && publicado_->tamanho) tamanho = *publicado_->tamanho;
  const auto livre = Aguarda(vista_, [&] {
    return plataforma::EspacoLivre(plataforma::CaminhoDeTexto(parametros_.Local));
  });
  if (!livre || livre.valor() >= tamanho) return std::nullopt;
  return Impedimento{u"Não há espaço no disco local para o " + F_ + u": ele tem " +
                     Numero(tamanho) + u" bytes, e há " + Numero(livre.valor()) + u" livres em " +
                     parametros_.Local + u". Nada foi feito."};
}

Resultado<void> ServidorComPublicado::ConfereResumo(const std::filesystem::path& copia,
                                                    bool substituido, bool mudou,
                                                    std::function<bool()> publicando) {
  const auto calculado = Aguarda(vista_, [&] { return plataforma::Sha256DoArquivo(copia); });
  if (!calculado) return Erro{FalhaNaCopia(calculado.erro())};
  if (calculado.valor() == publicado_->sha256) return {};
  const auto denovo = AguardaComPrazo(
      vista_,
      [leitor = *leitor_, antigo = *publicado_, substituido, prazo = Prazo(),
       publicando = std::move(publicando)](Andamento& andamento) {
        const auto ate = std::chrono::steady_clock::now() + prazo;
        for (;;) {
          auto lido = leitor();
          andamento.Sinal();
          if (!lido || !lido.valor() || *lido.valor() != antigo ||
              std::chrono::steady_clock::now() >= ate || andamento.Desistiu() ||
              !(substituido || publicando())) {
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
    return Erro{u"O " + F_ + u" copiado não confere com a publicação assinada (SHA-256)", 0,
                causa::kCopiaNaoConfere};
  }
  return Erro{u"O " + F_ + u" copiado não confere com o resumo publicado (SHA-256)", 0,
              causa::kResumoNaoConfere};
}

std::optional<Resultado<CopiaFeita>> ServidorComPublicado::CopiaConferida(
    const std::optional<Resultado<plataforma::OrigemLida>>& copiou,
    const std::filesystem::path& destino, const plataforma::EstadoArquivo& antes,
    std::function<bool()> publicando, const OrigemDaCopia& origem) {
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
    const bool substituido = mudou || lida.aoAbrir.tamanho != antes.tamanho ||
                             lida.aoAbrir.modificado != antes.modificado;
    if (auto conferiu = ConfereResumo(destino, substituido, mudou, std::move(publicando));
        !conferiu) {
      return conferiu.erro();
    }
  }
  // Where the file changed during the copy, its digest proved the copy whole; which file it is
  // cannot then be told by its state.
  return CopiaFeita{mudou ? std::nullopt : std::optional(lida.aoAbrir.tamanho),
                    AssinadaDoPublicado(), mudou ? std::nullopt : std::optional(origem)};
}

std::u16string ServidorParaMostrar(const std::u16string& servidor) {
  const auto esquema = servidor.find(u"://");
  if (esquema == std::u16string::npos) return servidor;
  const auto inicio = esquema + 3;
  const auto fim = servidor.find_first_of(u"/?#", inicio);
  const auto arroba = servidor.rfind(u'@', fim == std::u16string::npos ? servidor.size() : fim);
  if (arroba == std::u16string::npos || arroba < inicio) return servidor;
  return servidor.substr(0, inicio) + servidor.substr(arroba + 1);
}

}  // namespace nucleo
