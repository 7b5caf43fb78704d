#include "nucleo/servidor/DownloadDaWeb.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

#include "nucleo/comum/Textos.h"
#include "plataforma/Copia.h"
#include "plataforma/Texto.h"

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

// See BaixaDaWeb.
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
      // given up; a failure here, or a copy that begins again, leaves nothing.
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
    // What the file holds, where the server refused a range past it: the length it announced was
    // more than its body.
    std::optional<std::uint64_t> soTem;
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
               } else if (r.status == 416 && total && r.total == copiados && copiados < *total) {
                 soTem = copiados;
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
      if (soTem) {
        return FalhaNaCopia(Erro{u"o servidor anunciou " + Numero(*total) +
                                 u" bytes, mas o arquivo tem " + Numero(*soTem)});
      }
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

}  // namespace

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

plataforma::EstadoArquivo EstadoDe(const RespostaHttp& resposta, std::uint64_t recebidos) {
  return {resposta.total.value_or(resposta.tamanho.value_or(recebidos)),
          resposta.modificado.value_or(0)};
}

CopiaPedida::Baixa BaixaDaWeb(std::string endereco, std::u16string F, std::chrono::seconds prazo,
                              std::uint64_t maximo, std::shared_ptr<OrigemDaCopia> origem) {
  return Download(std::move(endereco), std::move(F), prazo, maximo, std::move(origem));
}

}  // namespace nucleo
