// The update run's copy against `cp` followed by `sync` of the copied file (the same durability),
// for a 1 GiB file on one file system, alternating, taken at their medians; then a whole update
// run of that file under a real Qt event loop, noting the longest time the window thread went
// without processing events, and how often it woke during the copy beyond one wake-up for each new
// percentage. The last lines read "ratio: X" (cp's time over ours, so above 1 is faster than cp),
// "wakeups: N/s" and "stall: N ms". With a digest published beside the server's file, whole runs
// (which check the copy against it) against cp + sync + sha256sum of the copy: "digest ratio: X";
// and what a signed publication adds to a run of the real program with the digest alone: "signed
// run: +N ms".
// Run through tests/compartilhamento.sh, it also times a whole run from that failing share made
// slow, against cp + sync from it: "share ratio: X".
//
// Build it without the sanitizers for a figure worth recording: the "bench" preset does.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/atualizacao/Atualizacao.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "plataforma/Assinatura.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Resumo.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr std::uintmax_t kTamanho = std::uintmax_t{1} << 30;
constexpr int kRepeticoes = 5;

bool Roda(const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

double Mediana(std::vector<double> tempos) {
  std::sort(tempos.begin(), tempos.end());
  return tempos[tempos.size() / 2];
}

double Segundos(Relogio::duration d) { return std::chrono::duration<double>(d).count(); }

// A face that handles Qt's events as the window does, waiting in the event loop until an event or
// the run's worker wakes it. It counts its wake-ups and the percentages it was told, while the copy
// runs.
class VistaMedida : public QObject, public nucleo::VistaAtualizacao {
 public:
  void PosicionaBarra(int) override {}
  void MostraTexto(std::u16string_view texto) override {
    copiando_ = std::u16string(texto).starts_with(u"Atualizando Calvorina.exe...");
    if (copiando_ && !inicio_) inicio_ = Relogio::now();
    if (!copiando_ && inicio_ && !fim_) fim_ = Relogio::now();
  }
  void MostraPercentual(std::u16string_view) override { ++percentuais_; }
  void Bombeia() override { QCoreApplication::processEvents(); }
  bool Espera() override {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (copiando_) ++despertares_;
    return true;
  }
  void Desperta() override {
    QMetaObject::invokeMethod(
        this, [] {}, Qt::QueuedConnection);
  }
  // Wake-ups per second during the copy, beyond one for each new percentage.
  double DespertaresAMaisPorSegundo() const {
    const double segundos = inicio_ && fim_ ? Segundos(*fim_ - *inicio_) : 0;
    return segundos > 0 ? static_cast<double>(despertares_ - percentuais_) / segundos : 0;
  }
  int Despertares() const { return despertares_; }
  int Percentuais() const { return percentuais_; }

 private:
  bool copiando_ = false;
  int despertares_ = 0;
  int percentuais_ = 0;
  std::optional<Relogio::time_point> inicio_;
  std::optional<Relogio::time_point> fim_;
};

// The window thread's longest time without handling an event, from a timer that asks to run every
// 5 ms while a run goes on.
class Sonda {
 public:
  Sonda() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto agora = Relogio::now();
      if (ultima_) maior_ = std::max(maior_, agora - *ultima_);
      ultima_ = agora;
    });
    timer_.start(5);
  }
  double MaiorMs() const { return std::chrono::duration<double, std::milli>(maior_).count(); }

 private:
  QTimer timer_;
  std::optional<Relogio::time_point> ultima_;
  Relogio::duration maior_{};
};

constexpr std::uintmax_t kTamanhoCompartilhado = std::uintmax_t{64} << 20;
constexpr int kRepeticoesCompartilhadas = 3;
constexpr int kVazaoCompartilhamento = 5000000;
constexpr int kLatenciaCompartilhamento = 20;

struct Medianas {
  double nosso;
  double deles;
};

// Through the tests' failing share, when tests/compartilhamento.sh mounted it, made slow as a
// distant server is: a whole update run (no pause, the local copy moved aside) against cp + sync
// of the same file from the same share, alternating.
std::optional<Medianas> ViaCompartilhamento(bool& certo) {
  const char* base = std::getenv("ATUALIZADOR_COMPARTILHAMENTO");
  if (base == nullptr) return std::nullopt;
  const fs::path fundo = fs::path(base) / "fundo" / "bench";
  const fs::path servidor = fs::path(base) / "ponto" / "bench";
  const fs::path local = fs::temp_directory_path() / ("bench-share-" + std::to_string(::getpid()));
  fs::create_directories(fundo);
  fs::create_directories(local);
  {
    std::ofstream saida(fundo / "Calvorina.exe", std::ios::binary);
    std::vector<char> bloco(std::size_t{1} << 20, 'x');
    for (std::uintmax_t escrito = 0; escrito < kTamanhoCompartilhado; escrito += bloco.size()) {
      saida.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    }
  }
  {
    std::ofstream ordem(fs::path(base) / "controle");
    ordem << "limita " << kVazaoCompartilhamento << " " << kLatenciaCompartilhamento << "\n";
  }
  const nucleo::Parametros parametros{plataforma::TextoDeCaminho(servidor),
                                      plataforma::TextoDeCaminho(local), u"Calvorina.exe"};
  nucleo::Modo modo;
  modo.pausa = false;
  std::vector<double> nossos;
  std::vector<double> docp;
  const fs::path destino = local / "Calvorina.exe";
  for (int r = 0; r < kRepeticoesCompartilhadas; ++r) {
    for (const auto& item : fs::directory_iterator(local)) fs::remove(item.path());
    std::ofstream(destino) << "velha";
    VistaMedida vista;
    const auto t0 = Relogio::now();
    const auto atualizou = nucleo::Atualizacao().Executa(parametros, vista, modo);
    const auto t1 = Relogio::now();
    certo = atualizou && fs::file_size(destino) == kTamanhoCompartilhado && certo;
    fs::remove(destino);
    const auto t2 = Relogio::now();
    certo = Roda({"cp", (servidor / "Calvorina.exe").string(), destino.string()}) &&
            Roda({"sync", destino.string()}) && certo;
    const auto t3 = Relogio::now();
    certo = fs::file_size(destino) == kTamanhoCompartilhado && certo;
    nossos.push_back(Segundos(t1 - t0));
    docp.push_back(Segundos(t3 - t2));
    std::printf("share run %d: ours %.3f s, cp+sync %.3f s\n", r + 1, nossos.back(), docp.back());
    std::fflush(stdout);
  }
  std::ofstream(fs::path(base) / "controle") << "passa\n";
  fs::remove_all(local);
  fs::remove_all(fundo);
  return Medianas{Mediana(nossos), Mediana(docp)};
}

constexpr std::uintmax_t kTamanhoAssinado = std::uintmax_t{1} << 20;
constexpr int kRepeticoesAssinadas = 41;

// What a signed publication adds to a whole run of the real program (the statement read and
// verified, the record of the number written) over one with the digest alone: the median of the
// differences of runs taken in pairs, in turns, on a small file where the copy costs little. In
// milliseconds.
double CustoDaAssinatura(const fs::path& servidor, const fs::path& local, bool& certo) {
  const fs::path origem = servidor / "Calvorina.exe";
  {
    std::ofstream saida(origem, std::ios::binary | std::ios::trunc);
    const std::string bloco(kTamanhoAssinado, 'a');
    saida.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
  }
  const std::string resumo = plataforma::Sha256DoArquivo(origem).valor();
  std::ofstream(servidor / "Calvorina.exe.sha256") << resumo << "  Calvorina.exe\n";
  const auto par = plataforma::GeraParDeChaves().valor();
  nucleo::Declaracao declaracao{u"Calvorina.exe", kTamanhoAssinado, resumo, std::nullopt, 1, 1,
                                std::nullopt};
  const std::string corpo = nucleo::CorpoDaDeclaracao(declaracao);
  std::ofstream(servidor / "Calvorina.exe.assinatura")
      << nucleo::TextoDaDeclaracao(corpo, plataforma::Assina(par.privadaPem, corpo).valor());
  // The program beside its settings, as a workstation has it.
  const fs::path programa = local.parent_path() / "Atualizador";
  fs::copy_file(plataforma::CaminhoExecutavel().valor().parent_path().parent_path() / "Atualizador",
                programa, fs::copy_options::overwrite_existing);
  const std::string ini = "[Parametro]\nServidor=" + servidor.string() +
                          "\nLocal=" + local.string() + "\nArquivo=Calvorina.exe\n";
  const std::string chave = "Chave=" + plataforma::codificacao::Base64(par.publicaDer) + "\n";
  const fs::path destino = local / "Calvorina.exe";
  const auto uma = [&](bool assinada) {
    std::ofstream(local.parent_path() / "Dorvantel.ini") << ini << (assinada ? chave : "");
    for (const auto& item : fs::directory_iterator(local)) fs::remove(item.path());
    std::ofstream(destino) << "velha";
    const auto t0 = Relogio::now();
    certo = Roda({programa.string(), "/atualizar", "/silencioso"}) && certo;
    const auto t1 = Relogio::now();
    certo = fs::file_size(destino) == kTamanhoAssinado && certo;
    return Segundos(t1 - t0) * 1000;
  };
  std::vector<double> diferencas;
  std::vector<double> soResumo;
  std::vector<double> comAssinatura;
  for (int r = -1; r < kRepeticoesAssinadas; ++r) {
    // In turns, each first as often as the other.
    const bool primeiro = r % 2 == 0;
    const double a = uma(!primeiro);
    const double b = uma(primeiro);
    const double resumoSo = primeiro ? a : b;
    const double assinada = primeiro ? b : a;
    if (r < 0) continue;
    diferencas.push_back(assinada - resumoSo);
    soResumo.push_back(resumoSo);
    comAssinatura.push_back(assinada);
  }
  std::printf("small digest run median: %.2f ms, small signed run median: %.2f ms\n",
              Mediana(soResumo), Mediana(comAssinatura));
  return Mediana(diferencas);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication aplicacao(argc, argv);

  const fs::path dir = fs::temp_directory_path() / ("bench-copia-" + std::to_string(::getpid()));
  const fs::path servidor = dir / "servidor";
  const fs::path local = dir / "local";
  fs::create_directories(servidor);
  fs::create_directories(local);
  const fs::path origem = servidor / "Calvorina.exe";
  {
    std::ofstream saida(origem, std::ios::binary);
    std::vector<char> bloco(std::size_t{1} << 20);
    for (std::uintmax_t escrito = 0; escrito < kTamanho; escrito += bloco.size()) {
      for (std::size_t i = 0; i < bloco.size(); i += 4096)
        bloco[i] = static_cast<char>(escrito + i);
      saida.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    }
  }
  Roda({"sync"});

  bool certo = true;
  std::vector<double> nossos;
  std::vector<double> docp;
  const fs::path destino = local / "Calvorina.exe";
  const fs::path temporario =
      local / plataforma::CaminhoDeTexto(nucleo::NomeTemporario(u"Calvorina.exe"));
  // The first round warms the caches for both and is not counted.
  for (int r = -1; r < kRepeticoes; ++r) {
    fs::remove(destino);
    const auto t0 = Relogio::now();
    certo = plataforma::CopiaArquivo(origem, temporario) &&
            plataforma::RenomeiaArquivo(temporario, destino) && certo;
    const auto t1 = Relogio::now();
    certo = fs::file_size(destino) == kTamanho && certo;
    fs::remove(destino);
    const auto t2 = Relogio::now();
    certo = Roda({"cp", origem.string(), destino.string()}) && Roda({"sync", destino.string()}) &&
            certo;
    const auto t3 = Relogio::now();
    certo = fs::file_size(destino) == kTamanho && certo;
    if (r < 0) continue;
    nossos.push_back(Segundos(t1 - t0));
    docp.push_back(Segundos(t3 - t2));
    std::printf("run %d: ours %.3f s, cp+sync %.3f s\n", r + 1, nossos.back(), docp.back());
    std::fflush(stdout);
  }

  // Two whole runs, with the local copy to move aside, under the event loop: one counts the window
  // thread's wake-ups, the other probes how long it ever goes without handling an event.
  const nucleo::Parametros parametros{plataforma::TextoDeCaminho(servidor),
                                      plataforma::TextoDeCaminho(local), u"Calvorina.exe"};
  VistaMedida vista;
  double maiorMs = 0;
  struct {
    std::vector<double> nosso;
    std::vector<double> deles;
  } comResumo;
  for (const bool sondada : {false, true}) {
    std::optional<Sonda> sonda;
    if (sondada) sonda.emplace();
    VistaMedida medida;
    const auto atualizou = nucleo::Atualizacao().Executa(parametros, sondada ? medida : vista);
    if (!atualizou) {
      std::fprintf(stderr, "the run failed: %s\n", plataforma::ParaUtf8(atualizou.texto).c_str());
      certo = false;
    }
    if (sonda) maiorMs = sonda->MaiorMs();
  }
  // Whole runs with a digest to check, against cp, sync and sha256sum of the copy, alternating.
  {
    std::ofstream(servidor / "Calvorina.exe.sha256")
        << plataforma::Sha256DoArquivo(origem).valor() << "  Calvorina.exe\n";
    nucleo::Modo semPausa;
    semPausa.pausa = false;
    for (int r = -1; r < kRepeticoes; ++r) {
      for (const auto& item : fs::directory_iterator(local)) fs::remove(item.path());
      std::ofstream(destino) << "velha";
      VistaMedida medida;
      const auto t0 = Relogio::now();
      const auto atualizou = nucleo::Atualizacao().Executa(parametros, medida, semPausa);
      const auto t1 = Relogio::now();
      certo = atualizou && fs::file_size(destino) == kTamanho && certo;
      fs::remove(destino);
      const auto t2 = Relogio::now();
      certo = Roda({"cp", origem.string(), destino.string()}) && Roda({"sync", destino.string()}) &&
              Roda({"sh", "-c", "sha256sum \"$0\" >/dev/null", destino.string()}) && certo;
      const auto t3 = Relogio::now();
      if (r < 0) continue;
      comResumo.nosso.push_back(Segundos(t1 - t0));
      comResumo.deles.push_back(Segundos(t3 - t2));
      std::printf("digest run %d: ours %.3f s, cp+sync+sha256sum %.3f s\n", r + 1,
                  comResumo.nosso.back(), comResumo.deles.back());
      std::fflush(stdout);
    }
  }
  const double assinada = CustoDaAssinatura(servidor, local, certo);
  fs::remove_all(dir);
  const auto compartilhado = ViaCompartilhamento(certo);

  const double nosso = Mediana(nossos);
  const double deles = Mediana(docp);
  std::printf("file: %ju MiB, runs: %d\n", kTamanho >> 20, kRepeticoes);
  std::printf("run's copy median: %.3f s\n", nosso);
  std::printf("cp + sync median: %.3f s\n", deles);
  std::printf("ratio: %.3f\n", deles / nosso);
  std::printf("wake-ups during the copy: %d, for %d percentages\n", vista.Despertares(),
              vista.Percentuais());
  std::printf("wakeups: %.1f/s\n", vista.DespertaresAMaisPorSegundo());
  std::printf("stall: %.0f ms\n", maiorMs);
  std::printf("digest run median: %.3f s\n", Mediana(comResumo.nosso));
  std::printf("cp + sync + sha256sum median: %.3f s\n", Mediana(comResumo.deles));
  std::printf("digest ratio: %.3f\n", Mediana(comResumo.deles) / Mediana(comResumo.nosso));
  std::printf("signed run: %+.2f ms over the digest alone (%d KiB file, median of %d pairs)\n",
              assinada, static_cast<int>(kTamanhoAssinado >> 10), kRepeticoesAssinadas);
  if (compartilhado) {
    std::printf("throttled share (%d MB/s, %d ms a call), %ju MiB, runs: %d\n",
                kVazaoCompartilhamento / 1000000, kLatenciaCompartilhamento,
                kTamanhoCompartilhado >> 20, kRepeticoesCompartilhadas);
    std::printf("share run median: %.3f s\n", compartilhado->nosso);
    std::printf("share cp + sync median: %.3f s\n", compartilhado->deles);
    std::printf("share ratio: %.3f\n", compartilhado->deles / compartilhado->nosso);
  } else {
    std::printf("share: not measured (run through tests/compartilhamento.sh)\n");
  }
  return certo ? EXIT_SUCCESS : EXIT_FAILURE;
}
