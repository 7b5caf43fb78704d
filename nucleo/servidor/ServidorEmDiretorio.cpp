// The server as a directory reached as a path (a share, a mapping, a local directory): its checks,
// the one look at the published file, its digest, and the copy from it with the checks that prove
// the copy is one published version whole.

#include <algorithm>
#include <utility>

#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/servidor/CopiaDoServidor.h"
#include "nucleo/servidor/DiretorioDePublicacao.h"
#include "nucleo/servidor/PublicadoNoServidor.h"
#include "nucleo/servidor/Servidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

class ServidorEmDiretorio final : public ServidorComPublicado {
 public:
  ServidorEmDiretorio(const Parametros& parametros, VistaAtualizacao& vista,
                      RegistroDaAssinada registro)
      : ServidorComPublicado(parametros, vista, std::move(registro)),
        arquivo_(CaminhoEm(nservidor_, F_)),
        publicacao_(CaminhoEm(nservidor_, std::u16string(kNomeTravaPublicacao))) {}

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
          // A link, a device or a pipe under the program's name is never copied from.
          if (auto comum = plataforma::ArquivoComum(arquivo); !comum) {
            return {Problema::Leitura, comum.erro()};
          }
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
  Resultado<bool> Atual(const std::optional<plataforma::EstadoArquivo>& local,
                        const std::optional<OrigemDaCopia>& origem) override {
    if (auto chave = Chave(); !chave) return chave.erro();
    const auto servidor = AguardaComPrazo(
        vista_, [arquivo = arquivo_](Andamento&) { return plataforma::EstadoDoArquivo(arquivo); },
        Prazo());
    if (!servidor) return Erro{NaoRespondeu()};
    if (!*servidor) {
      if (auto conferiu = Confere(); !conferiu) return conferiu.erro();
      return Erro{u"Não foi possível ler o " + F_ + u" no servidor: " + Motivo(servidor->erro())};
    }
    if (local && CopiaDoArquivo(*local, origem, servidor->valor())) {
      auto sobAChave = AtualSobAChave(*local, Leitura());
      if (!sobAChave || sobAChave.valor()) return sobAChave;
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
    if (!chave) return Impedimento::De(chave.erro());
    if (!chave.valor().empty() && !Registro()) return Impedimento::De(Registro().erro());
    leitor_.emplace(NovoLeitor(Leitura()));
    const auto origem = AguardaComPrazo(
        vista_,
        [arquivo = arquivo_, leitor = *leitor_](Andamento&) {
          return Origem{plataforma::EstadoDoArquivo(arquivo), leitor()};
        },
        Prazo());
    if (!origem) return Impedimento{NaoRespondeu()};
    if (!origem->estado) return Impedimento{FalhaNaCopia(origem->estado.erro()), true};
    if (!origem->publicado) return Impedimento::De(origem->publicado.erro());
    antes_ = origem->estado.valor();
    publicado_ = origem->publicado.valor();
    return ConfereEspaco(antes_.tamanho);
  }

  std::optional<Resultado<CopiaFeita>> Copia(const fs::path& destino,
                                             const std::u16string& copiando) override {
    const auto copiou =
        CopiaDoServidor(vista_, {arquivo_, destino, F_, copiando, Prazo(), {}, Limite()});
    // The file read, as the server gave its size and time.
    OrigemDaCopia origem;
    if (copiou && *copiou) {
      origem.tamanho = copiou->valor().aoFim.tamanho;
      origem.modificado = copiou->valor().aoFim.modificado;
    }
    return CopiaConferida(
        copiou, destino, antes_,
        [publicacao = publicacao_] { return plataforma::ArquivoExiste(publicacao); }, origem);
  }

 private:
  // What is published beside the program, read from the directory.
  LeituraDoServidor Leitura() const {
    return [dir = nservidor_](const std::u16string& nome, std::size_t maximo) {
      return plataforma::LeInicioSeExiste(CaminhoEm(dir, nome), maximo);
    };
  }

  const fs::path arquivo_;
  // The lock of a publication under way, which writes the digest just after the file.
  const fs::path publicacao_;
  // The file's state as Publicado found it.
  plataforma::EstadoArquivo antes_;
};

}  // namespace

std::unique_ptr<Servidor> AbreServidorEmDiretorio(const Parametros& parametros,
                                                  VistaAtualizacao& vista,
                                                  RegistroDaAssinada registro) {
  return std::make_unique<ServidorEmDiretorio>(parametros, vista, std::move(registro));
}

}  // namespace nucleo
