#include "Atualizacao.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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
// How often a run that waits for another one tries the lock again.
constexpr auto kVoltaTrava = 100ms;
// Times as FAT and some shares keep them: to two seconds.
constexpr std::int64_t kFolgaHorario = 2'000'000'000;

std::u16string Ascii(std::string_view texto) { return {texto.begin(), texto.end()}; }

std::u16string Numero(std::uint64_t n) { return Ascii(std::to_string(n)); }

// The reason as the system gave it, without the full stop that the text around it supplies.
std::u16string Motivo(const Erro& erro) {
  std::u16string motivo = erro.descricao;
  while (!motivo.empty() && (motivo.back() == u'.' || motivo.back() == u' ')) motivo.pop_back();
  return motivo;
}

// Runs `trabalho` on a thread of its own while the face goes on handling its events, until the work
// is done; `aCadaVolta` runs on the face's thread whenever the face wakes, and once more at the
// end. The face sleeps until an event or the worker wakes it (`acorda` lets the work wake it
// midway).
template <class Trabalho, class Volta>
auto Aguarda(VistaAtualizacao& vista, Trabalho trabalho, Volta aCadaVolta) {
  using R = std::invoke_result_t<Trabalho&, const std::function<void()>&>;
  std::mutex trava;
  std::condition_variable pronto;
  std::optional<R> resultado;
  const std::function<void()> acorda = [&vista] { vista.Desperta(); };
  std::thread executor([&] {
    R r = trabalho(acorda);
    {
      const std::lock_guard<std::mutex> guarda(trava);
      resultado.emplace(std::move(r));
      pronto.notify_all();
    }
    vista.Desperta();
  });
  const auto terminou = [&] {
    const std::lock_guard<std::mutex> guarda(trava);
    return resultado.has_value();
  };
  for (;;) {
    aCadaVolta();
    vista.Bombeia();
    if (terminou()) break;
    if (!vista.Espera()) {
      std::unique_lock<std::mutex> guarda(trava);
      pronto.wait_for(guarda, kVolta, [&] { return resultado.has_value(); });
    }
  }
  executor.join();
  aCadaVolta();
  return std::move(*resultado);
}

// The same, for work that has nothing to tell midway.
template <class Trabalho>
auto Aguarda(VistaAtualizacao& vista, Trabalho trabalho) {
  return Aguarda(
      vista, [&](const std::function<void()>&) { return trabalho(); }, [] {});
}

void PausaBombeando(VistaAtualizacao& vista, std::chrono::milliseconds duracao) {
  [[maybe_unused]] const bool pausou = Aguarda(vista, [duracao] {
    plataforma::Pausa(duracao);
    return true;
  });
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

// Parameters that name a program in a local directory at all.
bool NomeValido(const Parametros& parametros) {
  return !parametros.Arquivo.empty() && !NomeComCaminho(parametros.Arquivo) &&
         !parametros.Local.empty();
}

fs::path Caminho(const std::u16string& diretorio, const std::u16string& nome) {
  return plataforma::CaminhoDeTexto(diretorio +
                                    static_cast<char16_t>(fs::path::preferred_separator) + nome);
}

std::uint64_t Chave(const plataforma::DataHora& d) {
  return ((((static_cast<std::uint64_t>(d.ano) * 100 + static_cast<std::uint64_t>(d.mes)) * 100 +
            static_cast<std::uint64_t>(d.dia)) *
               100 +
           static_cast<std::uint64_t>(d.hora)) *
              100 +
          static_cast<std::uint64_t>(d.minuto)) *
             100 +
         static_cast<std::uint64_t>(d.segundo);
}

// The local directory of one program: its copy, its backups, and the files a run keeps there.
class DiretorioLocal {
 public:
  DiretorioLocal(std::u16string nlocal, std::u16string F)
      : nlocal_(std::move(nlocal)),
        F_(std::move(F)),
        local_(Caminho(nlocal_, F_)),
        temporario_(Caminho(nlocal_, NomeTemporario(F_))),
        registro_(Caminho(nlocal_, NomeRegistro(F_))),
        trava_(Caminho(nlocal_, std::u16string(kNomeTrava))) {}

  const fs::path& Local() const { return local_; }
  const fs::path& Temporario() const { return temporario_; }
  const fs::path& Registro() const { return registro_; }
  const fs::path& ArquivoTrava() const { return trava_; }
  fs::path Em(const std::u16string& nome) const { return Caminho(nlocal_, nome); }

  // The backup names of the program now in the directory, oldest first.
  std::vector<std::pair<OrdemBackup, std::u16string>> Backups() const {
    std::vector<std::pair<OrdemBackup, std::u16string>> backups;
    if (auto nomes = plataforma::ListaDiretorio(plataforma::CaminhoDeTexto(nlocal_))) {
      for (const auto& nome : nomes.valor()) {
        if (auto ordem = LeNomeBackup(F_, nome)) backups.emplace_back(*ordem, nome);
      }
    }
    std::sort(backups.begin(), backups.end());
    return backups;
  }

  // A backup name for the moment `agora` that comes after every backup of that second already
  // there, so that the order of the names is the order of the runs, whatever was pruned.
  fs::path NovoBackup(const plataforma::DataHora& agora) const {
    int vez = 1;
    for (const auto& [ordem, nome] : Backups()) {
      if (ordem.quando == Chave(agora)) vez = std::max(vez, ordem.vez + 1);
    }
    fs::path destino = Em(NomeBackup(F_, agora, vez));
    while (Ocupado(destino) && vez < 100000) destino = Em(NomeBackup(F_, agora, ++vez));
    return destino;
  }

  // What a repair did: its text, and whether the program is whole in its place again. When the
  // previous version could not be put back, its record stays and nothing else may be done here.
  struct Reparo {
    std::u16string texto;
    bool restaurou = true;
  };

  // Finishes what a run cut short left: the program back in place, no temporary copy, no record.
  // Must hold the lock.
  std::optional<Reparo> Repara() const {
    auto lido = plataforma::LeArquivo(registro_);
    if (!lido) return std::nullopt;
    [[maybe_unused]] const auto sobra = plataforma::ApagaArquivo(temporario_);
    std::u16string backup = plataforma::DeUtf8(lido.valor());
    while (!backup.empty() && (backup.back() == u'\n' || backup.back() == u'\r')) {
      backup.pop_back();
    }
    std::optional<Reparo> texto;
    // The record names a backup of this very program, never any other path: whatever it holds,
    // nothing but such a backup is ever moved.
    if (!backup.empty() && LeNomeBackup(F_, backup)) {
      const fs::path anterior = Em(backup);
      if (!plataforma::ArquivoExiste(local_) && plataforma::ArquivoExiste(anterior)) {
        if (auto voltou = RenomeiaComPaciencia(anterior, local_); !voltou) {
          // The record stays, so that the next start tries again.
          return Reparo{u"A atualização anterior do " + F_ +
                            u" foi interrompida, e não foi possível restaurar a versão anterior (" +
                            Motivo(voltou.erro()) + u"): ela está em " + backup + u".",
                        false};
        }
        texto = Reparo{u"A atualização anterior do " + F_ +
                       u" foi interrompida; a versão anterior foi restaurada."};
      } else if (plataforma::ArquivoExiste(local_) && plataforma::ArquivoExiste(anterior)) {
        texto = Reparo{u"A atualização anterior do " + F_ +
                       u" foi interrompida depois de instalar a versão nova, que foi mantida."};
      }
    }
    [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(registro_);
    return texto;
  }

 private:
  const std::u16string nlocal_;
  const std::u16string F_;
  const fs::path local_;
  const fs::path temporario_;
  const fs::path registro_;
  const fs::path trava_;
};

// One run, from its parameters to its last text.
class Corrida {
 public:
  Corrida(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo)
      : vista_(vista),
        modo_(modo),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        nlocal_(parametros.Local),
        backups_(parametros.Backups),
        servidor_(Caminho(nservidor_, F_)),
        dir_(nlocal_, F_) {}

  Conclusao Executa() {
    // 1. Preparing, and the checks: nothing is touched before the parameters hold up.
    Posiciona(1);
    Mostra(u"Preparando Atualização do arquivo " + F_);
    if (modo_.pausa && !modo_.pulaSeAtualizado) PausaBombeando(vista_, kPausaInicial);
    if (auto conferiu = Confere(); !conferiu) return Recusa(conferiu.erro().descricao);

    // One run per local directory, for the whole run; then what a run cut short left is mended.
    const auto trava = TomaTrava();
    if (!trava) return Recusa(trava.erro().descricao);
    if (const auto reparo = dir_.Repara()) {
      // A previous version that cannot be put back stays where its record says, and this run
      // touches nothing: a new copy in its place would lose track of it.
      if (!reparo->restaurou) return Falha(reparo->texto);
      Mostra(reparo->texto);
    }

    if (modo_.pulaSeAtualizado) {
      if (Aguarda(vista_, [&] { return JaAtualizado(); })) {
        Posiciona(10);
        Mostra(u"O " + F_ + u" já está atualizado.");
        return {Desfecho::JaAtualizado, UltimoTexto()};
      }
      if (modo_.pausa) PausaBombeando(vista_, kPausaInicial);
    }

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
    const bool haCopiaLocal =
        Aguarda(vista_, [&] { return plataforma::ArquivoExiste(dir_.Local()); });

    // 7. Moving the local copy aside. The record of the backup's name reaches the disk first, so
    // that a run cut short from here on is undone at the next start.
    std::optional<fs::path> backup;
    if (haCopiaLocal) {
      const plataforma::DataHora agora = plataforma::AgoraLocal();
      vista_.PosicionaBarra(7);
      Mostra(u"Renomeando o " + F_ + u" para atualização!");
      const auto renomeou = Aguarda(vista_, [&]() -> Resultado<fs::path> {
        const fs::path destino = dir_.NovoBackup(agora);
        if (auto registrou = Registra(plataforma::TextoDeCaminho(destino.filename())); !registrou) {
          return registrou.erro();
        }
        if (auto r = RenomeiaComPaciencia(dir_.Local(), destino); !r) {
          [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(dir_.Registro());
          return r.erro();
        }
        plataforma::PontoDeFalha("renomeado");
        return destino;
      });
      if (!renomeou) {
        return Falha(u"Não foi possível renomear o " + F_ + u": " + Motivo(renomeou.erro()));
      }
      backup = renomeou.valor();
    } else if (auto registrou = Aguarda(vista_, [&] { return Registra(u""); }); !registrou) {
      return Falha(FalhaNaCopia(registrou.erro()));
    }

    // 8 and 9. The copy: to a name of its own, to the disk, then into place.
    Posiciona(8);
    const std::u16string copiando = u"Atualizando " + F_ + u"...";
    vista_.PosicionaBarra(9);
    Mostra(copiando);
    std::atomic<int> percentual{-1};
    int mostrado = -1;
    const auto copiou = Aguarda(
        vista_,
        [&](const std::function<void()>& acorda) { return CopiaParaOLugar(percentual, acorda); },
        [&] {
          const int agora = percentual.load();
          if (agora < 0 || agora == mostrado) return;
          mostrado = agora;
          vista_.MostraPercentual(copiando + u" " + Numero(static_cast<std::uint64_t>(agora)) +
                                  u"%");
        });
    if (!copiou) return Desfaz(copiou.erro().descricao, backup);
    Mostra(copiando);

    // 10. Done.
    Posiciona(10);
    Mostra(u"Arquivo " + F_ + u" Atualizado com sucesso!");
    if (backups_ > 0) Aguarda(vista_, [&] { return Poda(backup); });
    return {Desfecho::Atualizado, UltimoTexto()};
  }

 private:
  void Posiciona(int posicao) {
    vista_.PosicionaBarra(posicao);
    vista_.Bombeia();
  }
  void Mostra(const std::u16string& texto) {
    ultimo_ = texto;
    vista_.MostraTexto(texto);
    vista_.Bombeia();
  }
  const std::u16string& UltimoTexto() const { return ultimo_; }
  std::u16string FalhaNaCopia(const Erro& erro) const {
    return u"Falha ao copiar o " + F_ + u": " + Motivo(erro);
  }
  Conclusao Recusa(const std::u16string& texto) {
    Mostra(texto);
    return {Desfecho::Recusado, texto};
  }
  Conclusao Falha(const std::u16string& texto) {
    Mostra(texto);
    return {Desfecho::Falhou, texto};
  }

  Resultado<void> Confere() {
    if (F_.empty()) return Erro{u"Informe o nome do arquivo a ser atualizado!"};
    if (NomeComCaminho(F_)) return Erro{u"O nome do arquivo não pode conter caminho: " + F_};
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
        return Erro{u"Caminho do servidor não encontrado: " + nservidor_};
      case Problema::Arquivo:
        return Erro{u"Arquivo " + F_ + u" não encontrado no servidor!"};
      case Problema::Leitura:
        return Erro{u"Não foi possível ler o " + F_ + u" no servidor: " + Motivo(leitura)};
      case Problema::Local:
        return Erro{u"Caminho local não encontrado: " + nlocal_};
    }
    return {};
  }

  // The lock on the local directory, waiting for another run that holds it. Where no lock file can
  // be made at all (a directory this user may not write to), no run of this user can change the
  // directory either, and the run goes on without it.
  Resultado<std::optional<plataforma::Trava>> TomaTrava() {
    auto tentou = plataforma::Trava::Tenta(dir_.ArquivoTrava());
    if (!tentou) return std::optional<plataforma::Trava>();
    if (tentou.valor()) return std::move(tentou).valor();
    Mostra(u"Aguardando outra atualização do " + F_ + u"...");
    auto esperou = Aguarda(vista_, [&]() -> std::optional<plataforma::Trava> {
      const auto prazo = std::chrono::steady_clock::now() + modo_.esperaOutra;
      for (;;) {
        auto outra = plataforma::Trava::Tenta(dir_.ArquivoTrava());
        if (!outra) return std::nullopt;
        if (outra.valor()) return std::move(outra).valor();
        if (std::chrono::steady_clock::now() >= prazo) return std::nullopt;
        plataforma::Pausa(kVoltaTrava);
      }
    });
    if (!esperou) return Erro{u"Outra atualização do " + F_ + u" está em andamento."};
    return std::optional<plataforma::Trava>(std::move(esperou));
  }

  bool JaAtualizado() const {
    const auto local = plataforma::EstadoDoArquivo(dir_.Local());
    const auto servidor = plataforma::EstadoDoArquivo(servidor_);
    if (!local || !servidor) return false;
    const std::int64_t diferenca = local.valor().modificado - servidor.valor().modificado;
    return local.valor().tamanho == servidor.valor().tamanho && diferenca <= kFolgaHorario &&
           diferenca >= -kFolgaHorario;
  }

  Resultado<void> Registra(const std::u16string& backup) {
    // A record that a run cut short left was mended under the lock already; one that stands now
    // is stale.
    [[maybe_unused]] const auto antigo = plataforma::ApagaArquivo(dir_.Registro());
    return plataforma::CriaArquivoDuravel(dir_.Registro(), plataforma::ParaUtf8(backup) + "\n");
  }

  // Runs off the face's thread. On failure, nothing of the new copy is left behind.
  Resultado<void> CopiaParaOLugar(std::atomic<int>& percentual,
                                  const std::function<void()>& acorda) {
    // What a run that was cut short left behind; usually there is nothing to remove.
    [[maybe_unused]] const auto sobra = plataforma::ApagaArquivo(dir_.Temporario());
    const auto antes = plataforma::EstadoDoArquivo(servidor_);
    if (!antes) return Erro{FalhaNaCopia(antes.erro())};
    const auto progresso = [&](std::uint64_t copiados, std::uint64_t total) {
      const int agora = total == 0 ? 100 : static_cast<int>(copiados * 100 / total);
      // The face wakes for a new percentage only, not for every piece of the copy.
      if (percentual.exchange(agora) != agora) acorda();
      if (copiados < total) plataforma::PontoDeFalha("copiando");
    };
    if (auto copiou = plataforma::CopiaArquivo(servidor_, dir_.Temporario(), progresso); !copiou) {
      return Erro{FalhaNaCopia(copiou.erro())};
    }
    plataforma::PontoDeFalha("copiado");
    const auto desiste = [&](std::u16string texto) -> Resultado<void> {
      [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(dir_.Temporario());
      return Erro{std::move(texto)};
    };
    const auto falhou = [&](const Erro& erro) { return desiste(FalhaNaCopia(erro)); };
    // Someone writing the server's file while it was read leaves a copy of no version at all.
    const auto depois = plataforma::EstadoDoArquivo(servidor_);
    if (!depois) return falhou(depois.erro());
    if (depois.valor().tamanho != antes.valor().tamanho ||
        depois.valor().modificado != antes.valor().modificado) {
      return desiste(u"O " + F_ + u" foi alterado no servidor durante a cópia");
    }
    const auto copia = plataforma::TamanhoArquivo(dir_.Temporario());
    if (!copia) return falhou(copia.erro());
    if (copia.valor() != antes.valor().tamanho) {
      return falhou(Erro{u"a cópia ficou com " + Numero(copia.valor()) +
                         u" bytes, e o arquivo do servidor tem " + Numero(antes.valor().tamanho)});
    }
    plataforma::PontoDeFalha("descarregado");
    if (auto moveu = RenomeiaComPaciencia(dir_.Temporario(), dir_.Local()); !moveu) {
      return falhou(moveu.erro());
    }
    plataforma::PontoDeFalha("instalado");
    [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(dir_.Registro());
    return {};
  }

  // The copy failed: the previous version goes back under its own name.
  Conclusao Desfaz(std::u16string texto, const std::optional<fs::path>& backup) {
    if (backup) {
      const auto voltou =
          Aguarda(vista_, [&] { return RenomeiaComPaciencia(*backup, dir_.Local()); });
      texto += voltou
                   ? std::u16string(u". A versão anterior foi mantida.")
                   : u". A versão anterior ficou em " + plataforma::TextoDeCaminho(*backup) + u".";
      // Where it could not go back, the record stays, and the next start puts it back.
      if (!voltou) return Falha(texto);
    }
    [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(dir_.Registro());
    return Falha(texto);
  }

  // Keeps the newest backups, as many as asked, and never the one just made.
  bool Poda(const std::optional<fs::path>& feito) const {
    auto backups = dir_.Backups();
    if (backups.size() <= static_cast<std::size_t>(backups_)) return true;
    backups.resize(backups.size() - static_cast<std::size_t>(backups_));
    for (const auto& [ordem, nome] : backups) {
      if (feito && plataforma::TextoDeCaminho(feito->filename()) == nome) continue;
      [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(dir_.Em(nome));
    }
    return true;
  }

  VistaAtualizacao& vista_;
  const Modo modo_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const std::u16string nlocal_;
  const int backups_;
  // The server's copy; the local directory with the local copy and the new one on its way in.
  const fs::path servidor_;
  const DiretorioLocal dir_;
  std::u16string ultimo_;
};

// The number written in the `n` digits at the start of `texto`, or nothing.
std::optional<int> Digitos(std::u16string_view texto, std::size_t n) {
  if (texto.size() < n) return std::nullopt;
  int valor = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (texto[i] < u'0' || texto[i] > u'9') return std::nullopt;
    valor = valor * 10 + (texto[i] - u'0');
  }
  return valor;
}

// `arquivo` without its last four characters (the extension with its dot), as backup names begin.
std::u16string_view Narq(std::u16string_view arquivo) {
  return arquivo.size() > 4 ? arquivo.substr(0, arquivo.size() - 4) : std::u16string_view();
}

}  // namespace

std::u16string NomeTemporario(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".atualizando";
}

std::u16string NomeRegistro(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".em-andamento";
}

std::u16string NomeBackup(std::u16string_view arquivo, const plataforma::DataHora& quando,
                          int vez) {
  const std::u16string_view narq = Narq(arquivo);
  char ts[32];
  std::snprintf(ts, sizeof ts, "%02d%02d%04d %02d%02d%02d", quando.dia, quando.mes, quando.ano,
                quando.hora, quando.minuto, quando.segundo);
  std::u16string nome = std::u16string(narq) + u"_" + Ascii(ts);
  if (vez > 1) nome += u" (" + Numero(static_cast<std::uint64_t>(vez)) + u")";
  return nome + u".exe";
}

std::optional<OrdemBackup> LeNomeBackup(std::u16string_view arquivo, std::u16string_view nome) {
  const std::u16string_view narq = Narq(arquivo);
  if (!nome.starts_with(narq) || !nome.substr(narq.size()).starts_with(u"_")) return std::nullopt;
  // "DDMMYYYY HHMMSS", read into the moment it names.
  std::u16string_view resto = nome.substr(narq.size() + 1);
  if (resto.size() < 15 || resto[8] != u' ') return std::nullopt;
  const auto dia = Digitos(resto, 2);
  const auto mes = Digitos(resto.substr(2), 2);
  const auto ano = Digitos(resto.substr(4), 4);
  const auto hora = Digitos(resto.substr(9), 2);
  const auto minuto = Digitos(resto.substr(11), 2);
  const auto segundo = Digitos(resto.substr(13), 2);
  if (!dia || !mes || !ano || !hora || !minuto || !segundo) return std::nullopt;
  resto.remove_prefix(15);
  OrdemBackup ordem{Chave({*ano, *mes, *dia, *hora, *minuto, *segundo}), 1};
  if (resto.starts_with(u" (")) {
    resto.remove_prefix(2);
    const auto fecha = resto.find(u')');
    const auto vez = fecha == std::u16string_view::npos || fecha > 6 || resto.starts_with(u"0")
                         ? std::nullopt
                         : Digitos(resto, fecha);
    if (!vez || fecha == 0) return std::nullopt;
    ordem.vez = *vez;
    resto.remove_prefix(fecha + 1);
  }
  if (resto != u".exe") return std::nullopt;
  return ordem;
}

bool Atualizacao::PedeSaida() {
  if (!emAndamento_) return true;
  saidaPendente_ = true;
  return false;
}

bool Atualizacao::SaidaPendente() { return std::exchange(saidaPendente_, false); }

Conclusao Atualizacao::Executa(const Parametros& parametros, VistaAtualizacao& vista,
                               const Modo& modo) {
  if (emAndamento_) return {Desfecho::Recusado, u"Já há uma atualização em andamento."};
  emAndamento_ = true;
  vista.MarcaAndamento(true);
  struct Fim {
    bool& emAndamento;
    VistaAtualizacao& vista;
    ~Fim() {
      emAndamento = false;
      vista.MarcaAndamento(false);
    }
  } fim{emAndamento_, vista};
  return Corrida(parametros, vista, modo).Executa();
}

std::optional<std::filesystem::path> CopiaLocal(const Parametros& parametros) {
  if (!NomeValido(parametros)) return std::nullopt;
  return Caminho(parametros.Local, parametros.Arquivo);
}

std::optional<std::u16string> ReparaInterrompida(const Parametros& parametros) {
  if (!NomeValido(parametros)) return std::nullopt;
  const DiretorioLocal dir(parametros.Local, parametros.Arquivo);
  if (!plataforma::ArquivoExiste(dir.Registro())) return std::nullopt;
  auto trava = plataforma::Trava::Tenta(dir.ArquivoTrava());
  if (!trava || !trava.valor()) return std::nullopt;
  auto reparo = dir.Repara();
  if (!reparo) return std::nullopt;
  return std::move(reparo->texto);
}

}  // namespace nucleo
