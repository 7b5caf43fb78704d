#include "Atualizacao.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "Processos.h"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How long the face may go without being pumped while the run waits for something.
constexpr auto kVolta = 10ms;
constexpr auto kPausaInicial = 1000ms;
// How long the run waits for the processes it ended to be gone.
constexpr auto kEsperaProcessos = 10s;
// How long a file that is still held (by a process that just ended, by a scanner) is tried again.
constexpr auto kPacienciaEmUso = 5s;

std::u16string Ascii(std::string_view texto) { return {texto.begin(), texto.end()}; }

std::u16string Numero(std::uint64_t n) { return Ascii(std::to_string(n)); }

// The reason as the system gave it, without the full stop that the text around it supplies.
std::u16string Motivo(const Erro& erro) {
  std::u16string motivo = erro.descricao;
  while (!motivo.empty() && (motivo.back() == u'.' || motivo.back() == u' ')) motivo.pop_back();
  return motivo;
}

// Runs `trabalho` on a thread of its own and keeps pumping the face until it is done; `aCadaVolta`
// runs on the face's thread at every turn, and once more at the end.
template <class Trabalho, class Volta>
std::invoke_result_t<Trabalho&> Aguarda(VistaAtualizacao& vista, Trabalho trabalho,
                                        Volta aCadaVolta) {
  using R = std::invoke_result_t<Trabalho&>;
  std::mutex trava;
  std::condition_variable pronto;
  std::optional<R> resultado;
  std::thread executor([&] {
    R r = trabalho();
    const std::lock_guard<std::mutex> guarda(trava);
    resultado.emplace(std::move(r));
    pronto.notify_all();
  });
  for (;;) {
    aCadaVolta();
    vista.Bombeia();
    std::unique_lock<std::mutex> guarda(trava);
    if (pronto.wait_for(guarda, kVolta, [&] { return resultado.has_value(); })) break;
  }
  executor.join();
  aCadaVolta();
  return std::move(*resultado);
}

template <class Trabalho>
std::invoke_result_t<Trabalho&> Aguarda(VistaAtualizacao& vista, Trabalho trabalho) {
  return Aguarda(vista, std::move(trabalho), [] {});
}

void PausaBombeando(VistaAtualizacao& vista, std::chrono::milliseconds duracao) {
  const auto fim = std::chrono::steady_clock::now() + duracao;
  for (;;) {
    vista.Bombeia();
    const auto agora = std::chrono::steady_clock::now();
    if (agora >= fim) return;
    plataforma::Pausa(std::min<std::chrono::milliseconds>(
        kVolta, std::chrono::duration_cast<std::chrono::milliseconds>(fim - agora) + 1ms));
  }
}

bool Ocupado(const fs::path& caminho) {
  return plataforma::ArquivoExiste(caminho) || plataforma::DiretorioExiste(caminho);
}

// A rename that tries again, with a growing pause, while the file is held for a moment.
Resultado<void> RenomeiaComPaciencia(const fs::path& origem, const fs::path& destino) {
  const auto prazo = std::chrono::steady_clock::now() + kPacienciaEmUso;
  std::chrono::milliseconds pausa = 50ms;
  for (;;) {
    auto renomeou = plataforma::RenomeiaArquivo(origem, destino);
    if (renomeou || !plataforma::ArquivoEmUso(renomeou.erro()) ||
        std::chrono::steady_clock::now() + pausa > prazo) {
      return renomeou;
    }
    plataforma::Pausa(pausa);
    pausa = std::min<std::chrono::milliseconds>(pausa * 2, 1000ms);
  }
}

bool NomeComCaminho(std::u16string_view nome) {
  return nome.find_first_of(u"\\/:") != std::u16string_view::npos || nome == u"." || nome == u"..";
}

// One run, from its parameters to its last text.
class Corrida {
 public:
  Corrida(const Parametros& parametros, VistaAtualizacao& vista)
      : vista_(vista),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        nlocal_(parametros.Local),
        servidor_(Caminho(nservidor_, F_)),
        local_(Caminho(nlocal_, F_)),
        temporario_(Caminho(nlocal_, NomeTemporario(F_))) {}

  Resultado<void> Executa() {
    // 1. Preparing, and the checks: nothing is touched before the parameters hold up.
    Posiciona(1);
    Mostra(u"Preparando Atualização do arquivo " + F_);
    PausaBombeando(vista_, kPausaInicial);
    if (auto conferiu = Confere(); !conferiu) return conferiu;

    // 2 and 3. Closing the running program, and waiting until it has gone.
    Posiciona(2);
    Mostra(u"Verificando se o " + F_ + u" está aberto...");
    if (AchaProcessos(F_)) {
      vista_.PosicionaBarra(3);
      Mostra(u"Fechando o " + F_ + u" para a atualização!");
      const auto encerrados = ApagaProcessos(F_);
      // Those that outlive the wait were not ours to end; where they hold the file, the rename
      // says so.
      [[maybe_unused]] const auto restantes =
          Aguarda(vista_, [&] { return plataforma::EsperaTermino(encerrados, kEsperaProcessos); });
    }

    // 5 and 6. Looking for the local copy.
    vista_.PosicionaBarra(5);
    Mostra(u"Atualizando arquivo " + F_);
    Posiciona(6);
    const bool haCopiaLocal = Aguarda(vista_, [&] { return plataforma::ArquivoExiste(local_); });

    // 7. Moving the local copy aside.
    std::optional<fs::path> backup;
    if (haCopiaLocal) {
      const plataforma::DataHora agora = plataforma::AgoraLocal();
      vista_.PosicionaBarra(7);
      Mostra(u"Renomeando o " + F_ + u" para atualização!");
      const auto renomeou = Aguarda(vista_, [&]() -> Resultado<fs::path> {
        fs::path destino;
        for (int vez = 1; vez < 10000; ++vez) {
          destino = Caminho(nlocal_, NomeBackup(F_, agora, vez));
          if (!Ocupado(destino)) break;
        }
        if (auto r = RenomeiaComPaciencia(local_, destino); !r) return r.erro();
        return destino;
      });
      if (!renomeou) {
        return Falha(u"Não foi possível renomear o " + F_ + u": " + Motivo(renomeou.erro()));
      }
      backup = renomeou.valor();
    }

    // 8 and 9. The copy: to a name of its own, to the disk, then into place.
    Posiciona(8);
    const std::u16string copiando = u"Atualizando " + F_ + u"...";
    vista_.PosicionaBarra(9);
    Mostra(copiando);
    std::atomic<int> percentual{-1};
    int mostrado = -1;
    const auto copiou = Aguarda(
        vista_, [&] { return CopiaParaOLugar(percentual); },
        [&] {
          const int agora = percentual.load();
          if (agora < 0 || agora == mostrado) return;
          mostrado = agora;
          vista_.MostraTexto(copiando + u" " + Numero(static_cast<std::uint64_t>(agora)) + u"%");
        });
    if (!copiou) return Desfaz(copiou.erro(), backup);
    Mostra(copiando);

    // 10. Done.
    Posiciona(10);
    Mostra(u"Arquivo " + F_ + u" Atualizado com sucesso!");
    return {};
  }

 private:
  void Posiciona(int posicao) {
    vista_.PosicionaBarra(posicao);
    vista_.Bombeia();
  }
  void Mostra(const std::u16string& texto) {
    vista_.MostraTexto(texto);
    vista_.Bombeia();
  }
  Resultado<void> Falha(const std::u16string& texto) {
    Mostra(texto);
    return Erro{texto};
  }

  static fs::path Caminho(const std::u16string& diretorio, const std::u16string& nome) {
    return plataforma::CaminhoDeTexto(diretorio +
                                      static_cast<char16_t>(fs::path::preferred_separator) + nome);
  }

  Resultado<void> Confere() {
    if (F_.empty()) return Falha(u"Informe o nome do arquivo a ser atualizado!");
    if (NomeComCaminho(F_)) return Falha(u"O nome do arquivo não pode conter caminho: " + F_);
    enum class Problema { Nenhum, Servidor, Arquivo, Leitura, Local };
    Erro leitura;
    const Problema problema = Aguarda(vista_, [&] {
      if (nservidor_.empty() ||
          !plataforma::DiretorioExiste(plataforma::CaminhoDeTexto(nservidor_))) {
        return Problema::Servidor;
      }
      if (!plataforma::ArquivoExiste(servidor_)) return Problema::Arquivo;
      if (auto tamanho = plataforma::TamanhoArquivo(servidor_); !tamanho) {
        leitura = tamanho.erro();
        return Problema::Leitura;
      }
      if (nlocal_.empty() || !plataforma::DiretorioExiste(plataforma::CaminhoDeTexto(nlocal_))) {
        return Problema::Local;
      }
      return Problema::Nenhum;
    });
    switch (problema) {
      case Problema::Nenhum:
        return {};
      case Problema::Servidor:
        return Falha(u"Caminho do servidor não encontrado: " + nservidor_);
      case Problema::Arquivo:
        return Falha(u"Arquivo " + F_ + u" não encontrado no servidor!");
      case Problema::Leitura:
        return Falha(u"Não foi possível ler o " + F_ + u" no servidor: " + Motivo(leitura));
      case Problema::Local:
        return Falha(u"Caminho local não encontrado: " + nlocal_);
    }
    return {};
  }

  // Runs off the face's thread. On failure, nothing of the new copy is left behind.
  Resultado<void> CopiaParaOLugar(std::atomic<int>& percentual) {
    // What a run that was cut short left behind; usually there is nothing to remove.
    [[maybe_unused]] const auto sobra = plataforma::ApagaArquivo(temporario_);
    const auto progresso = [&percentual](std::uint64_t copiados, std::uint64_t total) {
      percentual = total == 0 ? 100 : static_cast<int>(copiados * 100 / total);
    };
    if (auto copiou = plataforma::CopiaArquivo(servidor_, temporario_, progresso); !copiou) {
      return copiou;
    }
    const auto desiste = [&](Erro erro) -> Resultado<void> {
      [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(temporario_);
      return erro;
    };
    const auto original = plataforma::TamanhoArquivo(servidor_);
    if (!original) return desiste(original.erro());
    const auto copia = plataforma::TamanhoArquivo(temporario_);
    if (!copia) return desiste(copia.erro());
    if (copia.valor() != original.valor()) {
      return desiste(Erro{u"a cópia ficou com " + Numero(copia.valor()) +
                          u" bytes, e o arquivo do servidor tem " + Numero(original.valor())});
    }
    if (auto moveu = RenomeiaComPaciencia(temporario_, local_); !moveu) {
      return desiste(moveu.erro());
    }
    return {};
  }

  // The copy failed: the previous version goes back under its own name.
  Resultado<void> Desfaz(const Erro& erro, const std::optional<fs::path>& backup) {
    std::u16string texto = u"Falha ao copiar o " + F_ + u": " + Motivo(erro);
    if (backup) {
      const auto voltou = Aguarda(vista_, [&] { return RenomeiaComPaciencia(*backup, local_); });
      texto += voltou
                   ? std::u16string(u". A versão anterior foi mantida.")
                   : u". A versão anterior ficou em " + plataforma::TextoDeCaminho(*backup) + u".";
    }
    return Falha(texto);
  }

  VistaAtualizacao& vista_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const std::u16string nlocal_;
  // The server's copy, the local copy, and the new one on its way in.
  const fs::path servidor_;
  const fs::path local_;
  const fs::path temporario_;
};

}  // namespace

std::u16string NomeTemporario(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".atualizando";
}

std::u16string NomeBackup(std::u16string_view arquivo, const plataforma::DataHora& quando,
                          int vez) {
  const std::u16string_view narq =
      arquivo.size() > 4 ? arquivo.substr(0, arquivo.size() - 4) : std::u16string_view();
  char ts[32];
  std::snprintf(ts, sizeof ts, "%02d%02d%04d %02d%02d%02d", quando.dia, quando.mes, quando.ano,
                quando.hora, quando.minuto, quando.segundo);
  std::u16string nome = std::u16string(narq) + u"_" + Ascii(ts);
  if (vez > 1) nome += u" (" + Numero(static_cast<std::uint64_t>(vez)) + u")";
  return nome + u".exe";
}

bool Atualizacao::PedeSaida() {
  if (!emAndamento_) return true;
  saidaPendente_ = true;
  return false;
}

bool Atualizacao::SaidaPendente() { return std::exchange(saidaPendente_, false); }

Resultado<void> Atualizacao::Executa(const Parametros& parametros, VistaAtualizacao& vista) {
  if (emAndamento_) return Erro{u"Já há uma atualização em andamento."};
  emAndamento_ = true;
  struct Fim {
    bool& emAndamento;
    ~Fim() { emAndamento = false; }
  } fim{emAndamento_};
  return Corrida(parametros, vista).Executa();
}

}  // namespace nucleo
