// The server as a web address (http:// or https://): the program at <address>/F, what is
// published beside it at <address>/F.sha256 and <address>/F.assinatura. A current start is one
// HEAD, compared with the validators of the answer the local copy came from; the copy streams the
// body, the file's own bytes and never a compressed form, to the local disk (DownloadDaWeb.h).

#include <memory>
#include <utility>

#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/servidor/CopiaDoServidor.h"
#include "nucleo/servidor/DownloadDaWeb.h"
#include "nucleo/servidor/PublicadoNoServidor.h"
#include "nucleo/servidor/Servidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Http.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using plataforma::FalhaHttp;
using plataforma::RespostaHttp;
using plataforma::TrocaHttp;

constexpr char kDigitos[] = "0123456789ABCDEF";

// The address of `nome` under the server's: every byte of the name that is not plainly safe in
// an address is escaped, so that no name reaches another file or a query. In the server's own
// address, written by the administrator, only what an address may not hold as it is (a blank, a
// control character, a letter beyond ASCII) is escaped; its escapes and its structure stay.
std::string EnderecoDe(const std::u16string& servidor, std::u16string_view nome) {
  std::string endereco;
  for (const char c : plataforma::ParaUtf8(servidor)) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      endereco += '%';
      endereco += kDigitos[b >> 4];
      endereco += kDigitos[b & 15];
    } else {
      endereco += c;
    }
  }
  if (endereco.empty() || endereco.back() != '/') endereco += '/';
  for (const char c : plataforma::ParaUtf8(nome)) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      endereco += c;
    } else {
      endereco += '%';
      endereco += kDigitos[b >> 4];
      endereco += kDigitos[b & 15];
    }
  }
  return endereco;
}

// What a request that did not get the file says, in the run's words: the refusal's text (a
// sentence of its own); nothing when the server answered with it.
std::optional<std::u16string> TextoDaTroca(const TrocaHttp& troca, const std::u16string& F,
                                           const std::u16string& naoRespondeu) {
  const bool redirecionou =
      troca.falha == FalhaHttp::Redirecionamentos || troca.falha == FalhaHttp::ParaHttp;
  if (troca.resposta && troca.falha != FalhaHttp::Prazo && !redirecionou) {
    const int status = troca.resposta->status;
    if (Sucesso(status)) return std::nullopt;
    if (status == 404 || status == 410) return u"Arquivo " + F + u" não encontrado no servidor!";
    const std::u16string numero = Numero(static_cast<std::uint64_t>(status));
    if (status == 401 || status == 403) {
      return u"O servidor recusou o acesso ao " + F + u" (HTTP " + numero + u").";
    }
    return u"O servidor respondeu HTTP " + numero + u" ao pedir o " + F + u".";
  }
  switch (troca.falha) {
    case FalhaHttp::Nenhuma:
    case FalhaHttp::Parada:
    case FalhaHttp::Conexao:
      return u"Não foi possível ler o " + F + u" no servidor: " + Motivo(troca.erro);
    case FalhaHttp::Prazo:
      return naoRespondeu;
    case FalhaHttp::Certificado:
      return u"O certificado de " + troca.host + u" não é aceito: " + Motivo(troca.erro) +
             u". Nada foi feito.";
    case FalhaHttp::Redirecionamentos:
      return u"O servidor redirecionou o pedido do " + F + u" mais de " +
             Numero(plataforma::kRedirecionamentos) + u" vezes. Nada foi feito.";
    case FalhaHttp::ParaHttp:
      return u"O servidor redirecionou o pedido do " + F +
             u" de https para http, o que nunca é seguido. Nada foi feito.";
  }
  return std::nullopt;
}

TrocaHttp Cabeca(const std::string& endereco, std::chrono::seconds prazo) {
  return plataforma::PedeHttp({endereco, true, 0, {}, prazo}, {});
}

// A small file published beside the program, at most `maximo` bytes of it.
Resultado<std::optional<std::string>> LePequeno(const std::string& endereco, std::size_t maximo,
                                                std::chrono::seconds prazo) {
  std::string corpo;
  // The small page of a refusal (404 when nothing is published) is read to its end and dropped,
  // so that the connection stays open for the run's next request.
  constexpr std::size_t kPaginaDeRecusa = 64 * 1024;
  int visto = 0;
  std::size_t descartados = 0;
  const TrocaHttp troca = plataforma::PedeHttp(
      {endereco, false, 0, {}, prazo}, {[&](const RespostaHttp& r) {
                                          visto = r.status;
                                          return true;
                                        },
                                        [&](std::string_view pedaco) {
                                          if (visto != 200) {
                                            descartados += pedaco.size();
                                            return descartados <= kPaginaDeRecusa;
                                          }
                                          corpo.append(pedaco.substr(0, maximo - corpo.size()));
                                          return corpo.size() < maximo;
                                        },
                                        {}});
  if (troca.resposta && troca.falha != FalhaHttp::Prazo) {
    const int status = troca.resposta->status;
    if (status == 404 || status == 410) return std::optional<std::string>();
    if (status == 200 && (troca.falha == FalhaHttp::Nenhuma ||
                          (troca.falha == FalhaHttp::Parada && corpo.size() >= maximo))) {
      return std::optional<std::string>(std::move(corpo));
    }
    if (status != 200) {
      return Erro{u"o servidor respondeu HTTP " + Numero(static_cast<std::uint64_t>(status))};
    }
  }
  if (troca.falha == FalhaHttp::Prazo) {
    return Erro{u"o servidor não respondeu em " +
                Numero(static_cast<std::uint64_t>(prazo.count())) + u" s"};
  }
  return troca.erro;
}

class ServidorNaWeb final : public ServidorComPublicado {
 public:
  ServidorNaWeb(const Parametros& parametros, VistaAtualizacao& vista, RegistroDaAssinada registro)
      : ServidorComPublicado(parametros, vista, std::move(registro)),
        arquivo_(EnderecoDe(nservidor_, F_)) {}

  Resultado<void> Confere() override {
    if (auto chave = Chave(); !chave) return chave.erro();
    if (auto endereco = ConfereEndereco(); !endereco) return endereco;
    if (auto olhou = Olha(); !olhou) return olhou.erro();
    return {};
  }

  // One HEAD when the program is current: the file of the answer the local copy came from.
  Resultado<bool> Atual(const std::optional<plataforma::EstadoArquivo>& local,
                        const std::optional<OrigemDaCopia>& origem) override {
    if (auto chave = Chave(); !chave) return chave.erro();
    if (auto endereco = ConfereEndereco(); !endereco) return endereco.erro();
    auto olhou = Olha();
    if (!olhou) return olhou.erro();
    if (!local || !CopiaDaResposta(*local, origem, olhou.valor())) return false;
    return AtualSobAChave(*local, Leitura());
  }

  std::optional<Impedimento> Publicado() override {
    const auto& chave = Chave();
    if (!chave) return Impedimento::De(chave.erro());
    if (auto endereco = ConfereEndereco(); !endereco) return Impedimento::De(endereco.erro());
    if (!cabeca_) {
      if (auto olhou = Olha(); !olhou) return Impedimento::De(olhou.erro());
    }
    if (!chave.valor().empty() && !Registro()) return Impedimento::De(Registro().erro());
    leitor_.emplace(NovoLeitor(Leitura()));
    const auto publicado = AguardaComPrazo(
        vista_, [leitor = *leitor_](Andamento&) { return leitor(); }, Prazo());
    if (!publicado) return Impedimento{NaoRespondeu()};
    if (!*publicado) return Impedimento::De(publicado->erro());
    publicado_ = publicado->valor();
    return ConfereEspaco(cabeca_->tamanho.value_or(0));
  }

  std::optional<Resultado<CopiaFeita>> Copia(const fs::path& destino,
                                             const std::u16string& copiando) override {
    // Shared with the download's thread, and read only once it has ended.
    const auto origem = std::make_shared<OrigemDaCopia>();
    const auto copiou =
        CopiaDoServidor(vista_, {{},
                                 destino,
                                 F_,
                                 copiando,
                                 Prazo(),
                                 BaixaDaWeb(arquivo_, F_, Prazo(), Limite().maximo, origem),
                                 {}});
    // No lock to look at on a web server: a publication is told by a file that changed.
    return CopiaConferida(
        copiou, destino, EstadoDe(*cabeca_), [] { return false; },
        copiou ? *origem : OrigemDaCopia{});
  }

 private:
  // Plain http:// protects nothing on the way: whoever is on the path could install anything, and
  // a password in the address would go in the clear. Only with the settings' key, and never with
  // a user and password.
  Resultado<void> ConfereEndereco() {
    if (!EhHttpSemTls(nservidor_)) return {};
    const auto autoridade = nservidor_.substr(7, nservidor_.find_first_of(u"/?#", 7) - 7);
    if (autoridade.find(u'@') != std::u16string::npos) {
      return Erro{
          u"O endereço http:// do servidor leva usuário e senha, que iriam sem proteção "
          u"pela rede; use https://. Nada foi feito."};
    }
    if (Chave().valor().empty()) {
      return Erro{
          u"O servidor http:// não protege o que é copiado; use https:// ou configure a "
          u"Chave. Nada foi feito."};
    }
    return {};
  }

  // The HEAD of the program, under the deadline: its headers, or the refusal they make.
  Resultado<RespostaHttp> Olha() {
    const auto troca = AguardaComPrazo(
        vista_,
        [endereco = arquivo_, prazo = Prazo()](Andamento&) { return Cabeca(endereco, prazo); },
        Prazo() + 1s);
    if (!troca) return Erro{NaoRespondeu()};
    if (auto recusa = TextoDaTroca(*troca, F_, NaoRespondeu())) return Erro{*recusa};
    if (Codificado(*troca->resposta)) {
      return Erro{Comprimido(F_, *troca->resposta) + u". Nada foi feito."};
    }
    cabeca_ = *troca->resposta;
    return *cabeca_;
  }

  // What is published beside the program, with a bounded GET.
  LeituraDoServidor Leitura() const {
    return
        [servidor = nservidor_, prazo = Prazo()](const std::u16string& nome, std::size_t maximo) {
          return LePequeno(EnderecoDe(servidor, nome), maximo, prazo);
        };
  }

  const std::string arquivo_;
  // The program's headers as the last HEAD found them.
  std::optional<RespostaHttp> cabeca_;
};

}  // namespace

std::unique_ptr<Servidor> AbreServidorNaWeb(const Parametros& parametros, VistaAtualizacao& vista,
                                            RegistroDaAssinada registro) {
  return std::make_unique<ServidorNaWeb>(parametros, vista, std::move(registro));
}

}  // namespace nucleo
