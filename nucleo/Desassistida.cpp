#include "Desassistida.h"

#include <cstdio>

#include "Configuracoes.h"
#include "NomeArquivo.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

fs::path CaminhoDoLog() {
  const auto configuracoes = CaminhoConfiguracoes();
  if (!configuracoes) return {};
  return configuracoes.valor().parent_path() / plataforma::CaminhoDeTexto(kArquivoLog);
}

// A field of the log stays on its line and in its column.
std::u16string Campo(std::u16string_view texto) {
  std::u16string campo(texto);
  for (char16_t& c : campo) {
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  }
  return campo;
}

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

}  // namespace

Resultado<Parametros> ParametrosSalvos() {
  Parametros parametros = LeConfiguracoes();
  if (parametros.Arquivo.empty()) return parametros;
  const auto texto = TextoDoNomeArquivo(parametros.Arquivo);
  if (!texto) return texto.erro();
  parametros.Arquivo = PrimeiraPalavra(texto.valor());
  return parametros;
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

Encerramento ConcluiDesassistida(const Opcoes& opcoes, const Parametros& parametros,
                                 const Conclusao& conclusao) {
  Encerramento fim{CodigoDeSaida(conclusao.desfecho), conclusao.texto};
  const auto& F = parametros.Arquivo;
  // A file name the run refused names no program to start.
  const bool nomeValido = !F.empty() && ParteNome(F) == F && F != u"." && F != u"..";
  if (opcoes.executar && nomeValido && !parametros.Local.empty()) {
    const fs::path diretorio = plataforma::CaminhoDeTexto(parametros.Local);
    const fs::path programa = plataforma::CaminhoDeTexto(
        parametros.Local + static_cast<char16_t>(fs::path::preferred_separator) + F);
    // Whatever the run's outcome, a whole program in its place may run: the run never leaves a
    // partial one there.
    if (plataforma::DiretorioExiste(diretorio) && plataforma::ArquivoExiste(programa)) {
      if (auto iniciou = plataforma::IniciaPrograma(programa, opcoes.argumentos, diretorio);
          !iniciou) {
        fim.texto = u"Não foi possível iniciar o " + F + u": " + iniciou.erro().descricao;
        if (fim.codigo == kSaidaOk) fim.codigo = kSaidaFalhou;
      }
    } else if (fim.codigo == kSaidaOk) {
      fim.codigo = kSaidaFalhou;
      fim.texto = u"O " + F + u" não está no diretório local para ser iniciado.";
    }
  }
  RegistraNoLog(fim.codigo, fim.texto);
  return fim;
}

std::string LinhaDoLog(const plataforma::DataHora& quando, std::u16string_view maquina,
                       std::u16string_view usuario, int codigo, std::u16string_view texto) {
  char data[32];
  std::snprintf(data, sizeof data, "%04d-%02d-%02d %02d:%02d:%02d", quando.ano, quando.mes,
                quando.dia, quando.hora, quando.minuto, quando.segundo);
  return std::string(data) + "\t" + plataforma::ParaUtf8(Campo(maquina)) + "\t" +
         plataforma::ParaUtf8(Campo(usuario)) + "\t" + std::to_string(codigo) + "\t" +
         plataforma::ParaUtf8(Campo(texto)) + "\n";
}

void Registra(const fs::path& log, int codigo, std::u16string_view texto) {
  if (log.empty()) return;
  if (const auto estado = plataforma::EstadoDoArquivo(log);
      estado && estado.valor().tamanho > kLimiteLog) {
    fs::path anterior = log;
    anterior += plataforma::CaminhoDeTexto(u".1");
    [[maybe_unused]] const auto rodou = plataforma::SubstituiArquivo(log, anterior);
  }
  [[maybe_unused]] const auto escreveu = plataforma::AcrescentaAoArquivo(
      log, LinhaDoLog(plataforma::AgoraLocal(), plataforma::NomeDaMaquina(),
                      plataforma::NomeDoUsuario(), codigo, texto));
}

void RegistraNoLog(int codigo, std::u16string_view texto) {
  Registra(CaminhoDoLog(), codigo, texto);
}

std::optional<std::u16string> ReparaAoIniciar() {
  const auto parametros = ParametrosSalvos();
  if (!parametros) return std::nullopt;
  auto reparo = ReparaInterrompida(parametros.valor());
  if (reparo) RegistraNoLog(kSaidaOk, *reparo);
  return reparo;
}

int AtualizaSemJanela(const Opcoes& opcoes) {
  VistaSilenciosa vista;
  const auto parametros = ParametrosSalvos();
  Conclusao conclusao;
  if (!parametros) {
    conclusao = {Desfecho::Recusado, parametros.erro().descricao};
    vista.MostraTexto(conclusao.texto);
  } else {
    Modo modo;
    modo.pausa = false;
    modo.pulaSeAtualizado = true;
    conclusao = Atualizacao().Executa(parametros.valor(), vista, modo);
  }
  const Encerramento fim =
      ConcluiDesassistida(opcoes, parametros ? parametros.valor() : Parametros{}, conclusao);
  if (fim.texto != conclusao.texto) vista.MostraTexto(fim.texto);
  return fim.codigo;
}

Partida Comeca(std::span<const std::u16string> argumentos, const Avisa& avisa) {
  Partida partida;
  partida.reparo = ReparaAoIniciar();
  auto opcoes = LeOpcoes(argumentos);
  if (!opcoes) {
    avisa(Aviso::Erro, opcoes.erro().descricao, PedeSilencio(argumentos));
    RegistraNoLog(kSaidaNadaFeito, opcoes.erro().descricao);
    partida.codigo = kSaidaNadaFeito;
    return partida;
  }
  partida.opcoes = std::move(opcoes).valor();
  if (partida.opcoes.ajuda) {
    avisa(Aviso::Ajuda, TextoDeAjuda(), partida.opcoes.silencioso);
    partida.codigo = kSaidaOk;
  } else if (partida.opcoes.silencioso) {
    if (partida.reparo) plataforma::EscreveNaSaida(*partida.reparo);
    partida.codigo = AtualizaSemJanela(partida.opcoes);
  }
  return partida;
}

}  // namespace nucleo
