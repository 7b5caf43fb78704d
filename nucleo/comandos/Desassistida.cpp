#include "nucleo/comandos/Desassistida.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/comum/Causas.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/publicacao/Publicacao.h"
#include "nucleo/publicacao/PublicacaoDeDiretorio.h"
#include "nucleo/relatorio/Log.h"
#include "nucleo/relatorio/Relatorio.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "nucleo/servidor/VersoesNoServidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

// How an unattended run ended: its exit code and closing text.
struct Encerramento {
  int codigo = kSaidaNadaFeito;
  std::u16string texto;
  // The versions of the log's last two columns.
  std::u16string versao;
  std::u16string versaoServidor;
  // The log's word for it.
  std::string_view causa = {};
};

// The silent face: the texts of the stages on the standard output, one per line.
class VistaSilenciosa : public VistaAtualizacao {
 public:
  void PosicionaBarra(int /*posicao*/) override {}
  void MostraTexto(std::u16string_view texto) override {
    // The copy's text comes again once the copy is done: one line is enough.
    if (texto == ultimo_) return;
    ultimo_ = texto;
    plataforma::EscreveNaSaida(texto);
  }
  void MostraPercentual(std::u16string_view /*texto*/) override {}
  void Bombeia() override {}

 private:
  std::u16string ultimo_;
};

// The saved parameters as an unattended run takes them: the file name as the file field would give
// it, or the refusal of a name no file can have. The administrator's commands touch only the
// server: they need no local directory (`comLocal` false).
Resultado<Parametros> ParametrosSalvos(bool comLocal = true) {
  // Nothing saved says where to look: the file, and the key.
  const auto ini = CaminhoConfiguracoes();
  const std::u16string onde = ini ? plataforma::TextoDeCaminho(ini.valor()) : u"Dorvantel.ini";
  if (ini && !plataforma::ArquivoExiste(ini.valor())) {
    return Erro{u"Não há configurações em " + onde +
                u": salve os parâmetros na janela, ou escreva Servidor, Local e Arquivo na seção "
                u"[Parametro] desse arquivo."};
  }
  Parametros parametros = LeConfiguracoes();
  std::vector<std::pair<std::u16string_view, const std::u16string*>> exigidas{
      {u"Servidor", &parametros.Servidor}};
  if (comLocal) exigidas.emplace_back(u"Local", &parametros.Local);
  for (const auto& [chave, valor] : exigidas) {
    if (valor->empty()) {
      return Erro{u"A chave " + std::u16string(chave) + u" da seção [Parametro] de " + onde +
                  u" está vazia ou não existe."};
    }
  }
  if (parametros.Arquivo.empty()) return parametros;
  const auto texto = TextoDoNomeArquivo(parametros.Arquivo);
  if (!texto) {
    return Erro{u"A chave Arquivo da seção [Parametro] de " + onde +
                u" não é um nome de arquivo válido: " + parametros.Arquivo + u"."};
  }
  parametros.Arquivo = PrimeiraPalavra(texto.valor());
  return parametros;
}

// A line for the log; one that cannot be written is said after the run's own texts, through the
// view they went to (the window's status line, or the standard output), and changes nothing else
// (the exit code stays).
void Anota(const Encerramento& fim, VistaAtualizacao& vista) {
  if (const auto falhou =
          AnotaNoLog(fim.codigo, fim.texto, fim.versao, fim.versaoServidor, fim.causa)) {
    vista.MostraTexto(*falhou);
  }
}

// A publication command's refusal before it could begin, as a publication's text: "Publicação do
// F: ...", F the settings' file (the default one without settings) or, where they name none, the
// file the command names.
std::u16string DaPublicacao(const Opcoes& opcoes, std::u16string motivo) {
  std::u16string F = LeConfiguracoes().Arquivo;
  if (F.empty() && !opcoes.publicado.empty()) {
    F = plataforma::TextoDeCaminho(plataforma::CaminhoDeTexto(opcoes.publicado).filename());
  }
  if (F.empty()) F = u"programa";
  if (!motivo.empty() && motivo[0] >= u'A' && motivo[0] <= u'Z') {
    motivo[0] = static_cast<char16_t>(motivo[0] - u'A' + u'a');
  }
  return u"Publicação do " + F + u": " + motivo;
}

int CodigoDeSaida(Desfecho desfecho) {
  switch (desfecho) {
    case Desfecho::Atualizado:
    case Desfecho::JaAtualizado:
      return kSaidaOk;
    case Desfecho::Falhou:
      return kSaidaFalhou;
    case Desfecho::Recusado:
      return kSaidaNadaFeito;
  }
  return kSaidaFalhou;
}

// After an unattended run: starts the program when asked to and a whole one is in place. A start
// that fails says so after why the run failed, when it did: both reasons stand.
Encerramento Inicia(const Opcoes& opcoes, const Parametros& parametros,
                    const Conclusao& conclusao) {
  Encerramento fim{CodigoDeSaida(conclusao.desfecho), conclusao.texto, conclusao.versao,
                   conclusao.versaoServidor, Causa(conclusao)};
  const auto& F = parametros.Arquivo;
  // A file name the run refused names no program to start.
  const auto programa = CopiaLocal(parametros);
  if (opcoes.executar && programa) {
    const fs::path diretorio = plataforma::CaminhoDeTexto(parametros.Local);
    // Whatever the run's outcome, a whole program in its place may run: the run never leaves a
    // partial one there.
    if (plataforma::DiretorioExiste(diretorio) && plataforma::ArquivoExiste(*programa)) {
      if (auto iniciou = plataforma::IniciaPrograma(*programa, opcoes.argumentos, diretorio);
          !iniciou) {
        // The update stands, and so does the start's failure: the text says both.
        fim.texto += u" Não foi possível iniciar o " + F + u": " + iniciou.erro().descricao;
        if (conclusao.desfecho == Desfecho::Atualizado) fim.causa = causa::kAtualizadoSemInicio;
        if (conclusao.desfecho == Desfecho::JaAtualizado) fim.causa = causa::kAtualSemInicio;
        fim.codigo = kSaidaNaoIniciado;
      }
      return fim;
    }
    if (fim.codigo == kSaidaOk) {
      fim.texto = u"O " + F + u" não está no diretório local para ser iniciado.";
      fim.causa = causa::kSemPrograma;
    }
  }
  // Whoever asked for the program has none running, whatever the run did before.
  if (opcoes.executar) fim.codigo = kSaidaNaoIniciado;
  return fim;
}

// An unattended run through `vista`, what follows it (the program started while the run still
// holds the local directory), and its log line.
Encerramento AtualizaDesassistida(Atualizacao& atualizacao, VistaAtualizacao& vista,
                                  const Parametros& parametros, const Opcoes& opcoes, bool pausa) {
  std::optional<Encerramento> fim;
  Modo modo;
  modo.pausa = pausa;
  modo.pulaSeAtualizado = true;
  modo.fechaAberto = opcoes.fechar;
  modo.aoConcluir = [&](const Conclusao& conclusao) {
    fim = Inicia(opcoes, parametros, conclusao);
  };
  const auto conclusao = atualizacao.Executa(parametros, vista, modo);
  // A run that never began (another one of this window was in progress).
  if (!fim) fim = Inicia(opcoes, parametros, conclusao);
  if (fim->texto != conclusao.texto) {
    // What followed the run: its own text was said already, and is not said again.
    std::u16string_view novo = fim->texto;
    const std::u16string antes = conclusao.texto + u" ";
    if (!conclusao.texto.empty() && novo.starts_with(antes)) novo.remove_prefix(antes.size());
    vista.MostraTexto(std::u16string(novo));
  }
  Anota(*fim, vista);
  return *fim;
}

// The whole silent run: no window, the texts on the standard output, no pause. Answers the exit
// code.
int AtualizaSemJanela(const Opcoes& opcoes, const Resultado<Parametros>& parametros) {
  VistaSilenciosa vista;
  if (!parametros) {
    const Conclusao recusa{Desfecho::Recusado, parametros.erro().descricao};
    vista.MostraTexto(recusa.texto);
    const Encerramento fim = Inicia(opcoes, Parametros{}, recusa);
    Anota(fim, vista);
    return fim.codigo;
  }
  Atualizacao atualizacao;
  return AtualizaDesassistida(atualizacao, vista, parametros.valor(), opcoes, false).codigo;
}

// A publication, through `vista`, and its log line, which the fleet's report reads.
Encerramento Publicacao(const Opcoes& opcoes, const Parametros& parametros,
                        VistaAtualizacao& vista) {
  const Pedido pedido{opcoes.publicado, opcoes.voltar,     opcoes.versaoDaVolta,
                      opcoes.forcar,    opcoes.assinatura, opcoes.validade};
  // A directory given is the whole program.
  const bool diretorio = !pedido.voltar && !pedido.origem.empty() &&
                         plataforma::DiretorioExiste(plataforma::CaminhoDeTexto(pedido.origem));
  const Conclusao conclusao =
      diretorio ? PublicaDiretorio(parametros, pedido, vista) : Publica(parametros, pedido, vista);
  const Encerramento fim{CodigoDeSaida(conclusao.desfecho), conclusao.texto, conclusao.versao,
                         conclusao.versaoServidor, Causa(conclusao)};
  Anota(fim, vista);
  return fim;
}

}  // namespace

FimNaJanela AtualizaNaJanela(Atualizacao& atualizacao, VistaAtualizacao& vista,
                             const Parametros& parametros, const Opcoes& opcoes) {
  std::optional<Encerramento> publicou;
  // A publication is the window's one run too: Atualizar is greyed and the window stays until it
  // ends.
  if (opcoes.publicar || opcoes.voltar) {
    const Conclusao conduziu = atualizacao.Conduz(vista, [&] {
      publicou = Publicacao(opcoes, parametros, vista);
      return Conclusao{Desfecho::Atualizado, {}};
    });
    if (!publicou) {
      publicou = Encerramento{CodigoDeSaida(conduziu.desfecho), conduziu.texto, {}, {}, {}};
    }
  }
  const Encerramento fim =
      publicou ? *publicou : AtualizaDesassistida(atualizacao, vista, parametros, opcoes, true);
  FimNaJanela janela{fim.codigo, std::nullopt, atualizacao.SaidaPendente(), std::nullopt};
  if (fim.codigo != kSaidaOk) janela.erro = fim.texto;
  // A publication's closing text is longer than the status line: it is shown whole.
  if (publicou && fim.codigo == kSaidaOk) janela.aviso = fim.texto;
  return janela;
}

namespace {

// Whether the options are one of the administrator's commands: no workstation's run.
bool DoAdministrador(const Opcoes& o) {
  return !o.ajuda && !o.versao && (o.relatorio || o.publicar || o.voltar || o.versoes || o.chave);
}

// The administrator's commands: no repair of the local directory. The report only reads, and
// writes nothing to the log; a publication in a window runs as /atualizar (the window starts it).
void ComandoDoAdministrador(Partida& partida, const Avisa& avisa) {
  if (partida.opcoes.relatorio) {
    partida.codigo = GeraRelatorio(partida.opcoes.pagina);
  } else if (partida.opcoes.chave) {
    // The administrator's key: no run, no log line.
    const ChaveGerada gerada = GeraChave(partida.opcoes.arquivoDaChave);
    partida.codigo = gerada.gravada ? kSaidaOk : kSaidaNadaFeito;
    avisa(gerada.gravada ? Aviso::Ajuda : Aviso::Erro, gerada.texto, partida.opcoes.silencioso);
  } else if (partida.opcoes.versoes) {
    // Only read: no log line.
    VistaSilenciosa vista;
    const auto salvos = ParametrosSalvos(false);
    const Conclusao lista = salvos ? ListaAsVersoes(salvos.valor(), vista)
                                   : Conclusao{Desfecho::Recusado, salvos.erro().descricao};
    partida.codigo = CodigoDeSaida(lista.desfecho);
    // The list, even of a damaged file, goes where the usage text goes; a refusal as one.
    avisa(lista.desfecho == Desfecho::Recusado ? Aviso::Erro : Aviso::Ajuda, lista.texto,
          partida.opcoes.silencioso);
  } else if (partida.opcoes.silencioso) {
    VistaSilenciosa vista;
    const auto salvos = ParametrosSalvos(false);
    if (!salvos) {
      // A publication's line whatever failed, never a workstation's.
      const std::u16string texto = DaPublicacao(partida.opcoes, salvos.erro().descricao);
      vista.MostraTexto(texto);
      Anota({kSaidaNadaFeito, texto, {}, {}, causa::kPublicacaoRecusada}, vista);
      partida.codigo = kSaidaNadaFeito;
    } else {
      partida.codigo = Publicacao(partida.opcoes, salvos.valor(), vista).codigo;
    }
  }
}

// The repair of a run cut short in the local directory of the settings, logged once with its own
// code. One that could not put the program back is tried again by the run that follows (when one
// does), under its lock, and is then that run's own closing line.
std::optional<std::u16string> Repara(const Resultado<Parametros>& salvos, bool segueExecucao) {
  if (!salvos) return std::nullopt;
  auto reparo = ReparaInterrompida(salvos.valor());
  if (!reparo) return std::nullopt;
  if (reparo->restaurou || !segueExecucao) {
    VistaSilenciosa saida;
    Anota({reparo->restaurou ? kSaidaOk : kSaidaFalhou,
           reparo->texto,
           {},
           {},
           reparo->restaurou ? causa::kReparado : causa::kReparoFalhou},
          saida);
  }
  return std::move(reparo->texto);
}

}  // namespace

Partida Comeca(std::span<const std::u16string> argumentos, const Avisa& avisa, bool haTela) {
  Partida partida;
  // Without a display no window can open: a command runs as with /silencioso; the window alone
  // cannot, and nothing is touched.
  if (!haTela && argumentos.empty()) {
    plataforma::EscreveNoErro(
        u"Não há tela para abrir a janela do Atualizador; use /atualizar /silencioso.");
    partida.codigo = kSaidaNadaFeito;
    return partida;
  }
  auto opcoes = LeOpcoes(argumentos);
  if (opcoes && DoAdministrador(opcoes.valor())) {
    partida.opcoes = std::move(opcoes).valor();
    if (!haTela) partida.opcoes.silencioso = true;
    ComandoDoAdministrador(partida, avisa);
    return partida;
  }
  // The settings are read once for the repair and, in silent mode, for the run.
  const auto salvos = ParametrosSalvos();
  partida.reparo = Repara(salvos, opcoes && opcoes.valor().atualizar && !opcoes.valor().ajuda &&
                                      !opcoes.valor().versao);
  if (!opcoes) {
    // A mistake on the command line is no run: the log, the fleet's record of runs, keeps nothing.
    avisa(Aviso::Erro, opcoes.erro().descricao, PedeSilencio(argumentos));
    partida.codigo = kSaidaNadaFeito;
    return partida;
  }
  partida.opcoes = std::move(opcoes).valor();
  if (!haTela) partida.opcoes.silencioso = true;
  if (partida.opcoes.ajuda || partida.opcoes.versao) {
    avisa(Aviso::Ajuda, partida.opcoes.ajuda ? TextoDeAjuda() : TextoDaVersaoDoAtualizador(),
          partida.opcoes.silencioso);
    partida.codigo = kSaidaOk;
  } else if (partida.opcoes.silencioso) {
    if (partida.reparo) plataforma::EscreveNaSaida(*partida.reparo);
    partida.codigo = AtualizaSemJanela(partida.opcoes, salvos);
  }
  return partida;
}

}  // namespace nucleo
