// The server as a web address (http:// or https://): the program at <address>/F, what is
// published beside it at <address>/F.sha256 and <address>/F.assinatura. A current start is one
// HEAD, compared with the validators of the answer the local copy came from; the copy streams the
// body, the file's own bytes and never a compressed form, to the local disk and, where the
// connection drops, takes it up where it stopped, only while the file is still the one it began
// with (Range with If-Range, and a partial answer of the same validators and length: a server that
// ignores If-Range is never believed).

#include <algorithm>
#include <cctype>
#include <memory>
#include <thread>
#include <utility>

#include "Arquivos.h"
#include "ComPrazo.h"
#include "Copia.h"
#include "CopiaDoServidor.h"
#include "Http.h"
#include "PublicadoNoServidor.h"
#include "Servidor.h"
#include "Texto.h"
#include "Textos.h"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using plataforma::FalhaHttp;
using plataforma::RespostaHttp;
using plataforma::TrocaHttp;

// How many times a copy whose connection dropped is taken up again.
constexpr int kRetomadas = 6;
// How often a connection is tried again, while a server is down for a moment.
constexpr auto kNovaTentativa = 250ms;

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

bool Sucesso(int status) { return status >= 200 && status < 300; }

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

// The validator a copy is taken up with: the entity tag when it is strong, the date otherwise.
std::string Validador(const RespostaHttp& resposta) {
  if (EtagForte(resposta.etag)) return resposta.etag;
  return resposta.dataModificacao;
}

// Whether the partial answer `parte` is of the very file of the whole answer `inteira` the copy
// began with: the same validators and length, and the file's own bytes. A server that ignores
// If-Range answers a range of whatever file it now has.
bool MesmaVersao(const RespostaHttp& inteira, const RespostaHttp& parte) {
  return parte.etag == inteira.etag && parte.dataModificacao == inteira.dataModificacao &&
         parte.codificacao.empty() && inteira.tamanho && parte.total == inteira.tamanho;
}

// A body that is not the file's own bytes: compressed, although the request asked for them as
// they are.
bool Codificado(const RespostaHttp& resposta) {
  std::string codificacao = resposta.codificacao;
  for (char& c : codificacao) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !codificacao.empty() && codificacao != "identity";
}

std::u16string Comprimido(const std::u16string& F, const RespostaHttp& resposta) {
  return u"O servidor mandou o " + F + u" comprimido (" + plataforma::DeUtf8(resposta.codificacao) +
         u") sem que fosse pedido; configure-o para mandar o arquivo como está";
}

plataforma::EstadoArquivo EstadoDe(const RespostaHttp& resposta, std::uint64_t recebidos = 0) {
  return {resposta.total.value_or(resposta.tamanho.value_or(recebidos)),
          resposta.modificado.value_or(0)};
}

// Whether a local copy of state `local` is the file the server's answer `r` describes: exactly
// the file of the answer `origem` records, where the run that installed it recorded a web
// server's (its strong entity tag first, its exact time where there is none); by its own size and
// time, to two seconds, otherwise.
bool CopiaDaResposta(const plataforma::EstadoArquivo& local,
                     const std::optional<OrigemDaCopia>& origem, const RespostaHttp& r) {
  if (origem && (!origem->etag.empty() || !origem->data.empty())) {
    if (origem->tamanho && r.tamanho && *origem->tamanho != *r.tamanho) return false;
    if (EtagForte(origem->etag) && EtagForte(r.etag)) return origem->etag == r.etag;
    if (origem->modificado && r.modificado) return *origem->modificado == *r.modificado;
    return false;
  }
  if (!r.tamanho || !r.modificado) return false;
  return MesmoArquivo(local, {*r.tamanho, *r.modificado});
}

// The download of the program to `destino`, taken up where a dropped connection left it while
// the server's file is the one it began with. A file that changed meanwhile, or a resume that got
// nothing in time, is copied again from its beginning, once; the state of the file copied says
// when it changed (its end state differs). Once whole, what identifies the answer it came from
// goes to `origem`.
class Download {
 public:
  Download(std::string endereco, std::u16string F, std::chrono::seconds prazo, std::uint64_t maximo,
           std::shared_ptr<OrigemDaCopia> origem)
      : endereco_(std::move(endereco)),
        F_(std::move(F)),
        prazo_(prazo),
        maximo_(maximo),
        origem_(std::move(origem)) {}

  Resultado<plataforma::OrigemLida> operator()(const fs::path& destino,
                                               const plataforma::ProgressoCopia& progresso,
                                               const std::function<bool()>& desistiu) {
    for (int vez = 0; vez < 2; ++vez) {
      if (desistiu()) return Erro{FalhaNaCopia(Erro{u"a cópia foi interrompida"})};
      recomecou_ = vez > 0;
      std::optional<std::u16string> falha;
      bool recomeca = false;
      // Written under its own name, which the run removes with whatever it holds if the copy is
      // given up; a failure here leaves nothing.
      [[maybe_unused]] const auto anterior = plataforma::ApagaArquivo(destino);
      auto escreveu = plataforma::CriaArquivoDuravel(destino, [&](const auto& escreve) {
        falha = Escreve(escreve, progresso, desistiu, recomeca);
        return !falha && !recomeca;
      });
      if (falha) return Erro{*falha};
      if (recomeca) continue;
      if (!escreveu) return Erro{FalhaNaCopia(escreveu.erro())};
      // The local copy takes the server's time.
      if (resposta_.modificado) {
        if (auto poe = plataforma::PoeModificacao(destino, *resposta_.modificado); !poe) {
          return Erro{FalhaNaCopia(poe.erro())};
        }
      }
      if (auto programa = plataforma::PoeComoPrograma(destino); !programa) {
        return Erro{FalhaNaCopia(programa.erro())};
      }
      *origem_ = OrigemDaCopia{EstadoDe(resposta_, copiados_).tamanho, resposta_.modificado,
                               resposta_.etag, resposta_.dataModificacao};
      const plataforma::EstadoArquivo aoAbrir = EstadoDe(*inicial_, copiados_);
      plataforma::EstadoArquivo aoFim = EstadoDe(resposta_, copiados_);
      // Another entity tag is another file, whatever its size and time say.
      if (resposta_.etag != inicial_->etag && aoFim.tamanho == aoAbrir.tamanho &&
          aoFim.modificado == aoAbrir.modificado) {
        ++aoFim.modificado;
      }
      return plataforma::OrigemLida{aoAbrir, aoFim};
    }
    return Erro{u"O " + F_ + u" foi alterado no servidor durante a cópia"};
  }

 private:
  std::u16string FalhaNaCopia(const Erro& erro) const {
    return u"Falha ao copiar o " + F_ + u": " + Motivo(erro);
  }

  // Writes the body through `escreve`, taking the copy up after each drop. The failure's text;
  // `recomeca` when the copy must begin again from its first byte.
  template <class Escritor>
  std::optional<std::u16string> Escreve(const Escritor& escreve,
                                        const plataforma::ProgressoCopia& progresso,
                                        const std::function<bool()>& desistiu, bool& recomeca) {
    std::uint64_t copiados = 0;
    std::optional<std::uint64_t> total;
    bool semEscrita = false;
    bool excedeu = false;
    std::optional<std::u16string> comprimido;
    // What came and is not yet written: every byte of it is counted in `copiados`, and written
    // in order before the copy is whole.
    constexpr std::size_t kBloco = 1 << 20;
    std::string retido;
    retido.reserve(kBloco);
    const auto descarrega = [&] {
      if (!retido.empty() && !escreve(retido)) {
        semEscrita = true;
        return false;
      }
      retido.clear();
      return true;
    };
    for (int retomada = 0;; ++retomada) {
      const auto pedido = std::chrono::steady_clock::now();
      const auto ate = pedido + prazo_;
      TrocaHttp troca;
      const std::uint64_t inicio = copiados;
      // A connection refused while the server restarts is tried again, for up to one deadline.
      for (;;) {
        bool aceita = false;
        troca = plataforma::PedeHttp(
            {endereco_, false, copiados, copiados > 0 ? Validador(resposta_) : std::string(),
             prazo_},
            {[&](const RespostaHttp& r) {
               if (Sucesso(r.status) && Codificado(r)) {
                 comprimido = Comprimido(F_, r);
               } else if (copiados == 0) {
                 aceita = r.status == 200;
                 if (!inicial_) inicial_ = r;
                 resposta_ = r;
                 total = r.tamanho;
               } else if (r.status == 206 && r.inicio == copiados && MesmaVersao(resposta_, r)) {
                 aceita = true;
               } else if (Sucesso(r.status) || r.status == 412 || r.status == 416) {
                 // Not the file the copy began with, or not told to be (a range it no longer
                 // has): it begins again, and is never stitched to what came.
                 recomeca = true;
               }
               return aceita;
             },
             [&](std::string_view pedaco) {
               if (copiados + pedaco.size() > std::min(maximo_, total.value_or(maximo_))) {
                 excedeu = true;
                 return false;
               }
               // To the disk a block at a time, not a TLS record at a time.
               retido.append(pedaco);
               if (retido.size() >= kBloco && !descarrega()) return false;
               copiados += pedaco.size();
               return progresso(copiados, total.value_or(copiados));
             },
             [&] { return !desistiu(); }});
        if (troca.resposta || troca.falha != FalhaHttp::Conexao || desistiu() ||
            std::chrono::steady_clock::now() >= ate) {
          break;
        }
        std::this_thread::sleep_for(kNovaTentativa);
      }
      if (comprimido) return comprimido;
      if (recomeca) return std::nullopt;
      if (excedeu) {
        return FalhaNaCopia(
            total && *total < maximo_
                ? Erro{u"o servidor mandou mais que os " + Numero(*total) + u" bytes que anunciou"}
                : plataforma::PassaDoLimite(maximo_));
      }
      if (semEscrita) return FalhaNaCopia(Erro{u"a cópia não pôde ser gravada"});
      if (desistiu()) return FalhaNaCopia(Erro{u"a cópia foi interrompida"});
      // What changed on the server since it was looked at (the file gone, a certificate or a
      // redirect) ends the copy; the previous version goes back.
      if (troca.resposta && troca.falha == FalhaHttp::Nenhuma) {
        const int status = troca.resposta->status;
        if (status != (inicio == 0 ? 200 : 206)) {
          return FalhaNaCopia(
              Erro{u"o servidor respondeu HTTP " + Numero(static_cast<std::uint64_t>(status))});
        }
        // Whole, when the server said how big it is and that much came, or, where it did not
        // say (a body sent in chunks), when the body ended as the protocol ends one.
        if (!total || copiados == *total) {
          if (!descarrega()) return FalhaNaCopia(Erro{u"a cópia não pôde ser gravada"});
          copiados_ = copiados;
          return std::nullopt;
        }
      }
      if (troca.falha == FalhaHttp::Certificado) {
        return FalhaNaCopia(
            Erro{u"o certificado de " + troca.host + u" não é aceito: " + Motivo(troca.erro)});
      }
      if (troca.falha == FalhaHttp::ParaHttp || troca.falha == FalhaHttp::Redirecionamentos) {
        return FalhaNaCopia(Erro{troca.falha == FalhaHttp::ParaHttp
                                     ? u"o servidor redirecionou o pedido de https para http"
                                     : u"o servidor redirecionou o pedido vezes demais"});
      }
      // A resume that got nothing in time: a cache in front of the server may be reading the
      // whole file from its origin before it answers a range. Once, the copy begins again with a
      // plain request, which such a cache answers as it reads.
      if (inicio > 0 && copiados == inicio && !recomecou_ &&
          std::chrono::steady_clock::now() - pedido >= prazo_) {
        recomeca = true;
        return std::nullopt;
      }
      // The connection dropped, or the body came short: taken up where it stopped, while the
      // file can be told the same.
      if ((copiados > 0 && Validador(resposta_).empty()) || retomada == kRetomadas) {
        return FalhaNaCopia(Erro{u"a conexão com o servidor caiu " +
                                 Numero(static_cast<std::uint64_t>(retomada + 1)) +
                                 u" vez(es) durante a cópia (" + Motivo(troca.erro) + u")"});
      }
    }
  }

  const std::string endereco_;
  const std::u16string F_;
  const std::chrono::seconds prazo_;
  // What was published: the body is never read past it, nor past what the server said it sends.
  const std::uint64_t maximo_;
  const std::shared_ptr<OrigemDaCopia> origem_;
  // The headers of the first answer, and of the one the copy began with (or began again with).
  std::optional<RespostaHttp> inicial_;
  RespostaHttp resposta_;
  // The bytes of the copy made whole; whether it began again already.
  std::uint64_t copiados_ = 0;
  bool recomecou_ = false;
};

class ServidorNaWeb final : public ServidorComPublicado {
 public:
  ServidorNaWeb(const Parametros& parametros, VistaAtualizacao& vista)
      : ServidorComPublicado(parametros, vista), arquivo_(EnderecoDe(nservidor_, F_)) {}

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
    if (!chave) return Impedimento{chave.erro().descricao};
    if (auto endereco = ConfereEndereco(); !endereco) return Impedimento{endereco.erro().descricao};
    if (!cabeca_) {
      if (auto olhou = Olha(); !olhou) return Impedimento{olhou.erro().descricao};
    }
    if (!chave.valor().empty() && !Registro()) return Impedimento{Registro().erro().descricao};
    leitor_.emplace(NovoLeitor(Leitura()));
    const auto publicado = AguardaComPrazo(
        vista_, [leitor = *leitor_](Andamento&) { return leitor(); }, Prazo());
    if (!publicado) return Impedimento{NaoRespondeu()};
    if (!*publicado) return Impedimento{publicado->erro().descricao};
    publicado_ = publicado->valor();
    return ConfereEspaco(cabeca_->tamanho.value_or(0));
  }

  std::optional<Resultado<CopiaFeita>> Copia(const fs::path& destino,
                                             const std::u16string& copiando) override {
    // Shared with the download's thread, and read only once it has ended.
    const auto origem = std::make_shared<OrigemDaCopia>();
    Download download(arquivo_, F_, Prazo(), Limite().maximo, origem);
    const auto copiou =
        CopiaDoServidor(vista_, {{}, destino, F_, copiando, Prazo(), std::move(download), {}});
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

std::unique_ptr<Servidor> AbreServidorNaWeb(const Parametros& parametros, VistaAtualizacao& vista) {
  return std::make_unique<ServidorNaWeb>(parametros, vista);
}

}  // namespace nucleo
