#pragma once

// The real program in a directory of its own, as the command line's tests run it.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Filhos.h"
#include "Sistema.h"
#include "Temporario.h"
#include "nucleo/diretorio/Backups.h"
#include "plataforma/Plataforma.h"

// The lines of `texto`, without their line breaks.
inline std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream entrada(texto);
  for (std::string linha; std::getline(entrada, linha);) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(linha);
  }
  return linhas;
}

// The lines of a run's output without the one that says its log line could not be written (a run
// as a user who may not write the log's directory says that after its closing text).
inline std::vector<std::string> LinhasDaCorrida(const std::string& saida) {
  auto linhas = Linhas(saida);
  std::erase_if(linhas, [](const std::string& linha) {
    return linha.starts_with("O log não pôde ser gravado em ");
  });
  return linhas;
}

// Whether `saida` has `linha` as one of its lines.
inline bool Contem(const std::string& saida, const std::string& linha) {
  const auto linhas = Linhas(saida);
  return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
}

// The backups of Calvorina.exe in `diretorio`, by the updater's naming.
inline std::vector<std::filesystem::path> BackupsEm(const std::filesystem::path& diretorio) {
  std::vector<std::filesystem::path> backups;
  for (const auto& item : std::filesystem::directory_iterator(diretorio)) {
    const auto nome = plataforma::DeUtf8(item.path().filename().string());
    if (nucleo::LeNomeBackup(u"Calvorina.exe", nome)) backups.push_back(item.path());
  }
  return backups;
}

// The program, copied into a directory of its own (the settings file and the log go beside it),
// with a server directory and a local directory next to it.
class Instalacao {
 public:
  Instalacao() {
    const auto testes = plataforma::CaminhoExecutavel().valor();
    const std::filesystem::path original =
        testes.parent_path().parent_path() / ("Atualizador" + testes.extension().string());
    programa_ = raiz_ / original.filename();
    std::error_code ec;
    std::filesystem::create_hard_link(original, programa_, ec);
    if (ec) std::filesystem::copy_file(original, programa_);
    // The test build beside it, for the runs that the tests cut short: it finds the same settings
    // and writes the same log.
    const std::filesystem::path deTeste =
        testes.parent_path().parent_path() / "ganchos" / original.filename();
    deTeste_ = raiz_ / ("AtualizadorDeTeste" + testes.extension().string());
    if (std::filesystem::exists(deTeste)) {
      std::filesystem::create_hard_link(deTeste, deTeste_, ec);
      if (ec) std::filesystem::copy_file(deTeste, deTeste_);
    }
    Configura("Calvorina.exe");
  }
  // The settings file, with `local` and `servidor` for the directories when they are not the usual
  // ones, and a "Prazo" when `prazo` is given.
  void Configura(const std::string& arquivo, int backups = 0,
                 const std::filesystem::path& local = {},
                 const std::filesystem::path& servidor = {}, int prazo = 0) const {
    std::string ini =
        "[Parametro]\r\nServidor=" + (servidor.empty() ? servidor_ : servidor).string() +
        "\r\nLocal=" + (local.empty() ? local_ : local).string() + "\r\nArquivo=" + arquivo +
        "\r\n";
    if (backups > 0) ini += "Backups=" + std::to_string(backups) + "\r\n";
    if (prazo > 0) ini += "Prazo=" + std::to_string(prazo) + "\r\n";
    EscreveBytes(raiz_ / "Dorvantel.ini", ini);
  }
  // `/publicar ARQUIVO /silencioso`, with the options of `mais` too, as the administrator runs it.
  Rodada Publica(const std::filesystem::path& arquivo,
                 std::vector<std::u16string> mais = {}) const {
    std::vector<std::u16string> argumentos{u"/publicar", plataforma::TextoDeCaminho(arquivo)};
    argumentos.insert(argumentos.end(), mais.begin(), mais.end());
    argumentos.push_back(u"/silencioso");
    return Roda(argumentos);
  }
  // A program of its own beside the installation: the helper that writes down how it was started,
  // with `marca` and then `resto` after it (which tell one such program from another).
  std::filesystem::path ProgramaMarcado(const std::string& marca,
                                        const std::string& resto = {}) const {
    const std::filesystem::path caminho = raiz_ / (marca + ".exe");
    EscreveBytes(caminho, LeBytes(CaminhoDoAuxiliar("eco")) + marca + resto);
    std::filesystem::permissions(caminho,
                                 std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    return caminho;
  }
  // Runs the program with no display to be had; on POSIX, as `usuario` when one is given.
  Rodada Roda(const std::vector<std::u16string>& argumentos, std::vector<Variavel> ambiente = {},
              std::optional<unsigned> usuario = {}, const std::filesystem::path& onde = {}) const {
    // Only the test build reads where to fail from its environment.
    const bool ganchos = std::any_of(ambiente.begin(), ambiente.end(), [](const Variavel& v) {
      return v.first.starts_with("ATUALIZADOR_PONTO_DE_FALHA") ||
             v.first.starts_with("ATUALIZADOR_FALHA_NA_ESPERA");
    });
    for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      if (!EmWindows()) ambiente.emplace_back(nome, "");
    }
    return ::Roda(ganchos ? deTeste_ : programa_, argumentos, ambiente, std::chrono::seconds(120),
                  usuario, onde);
  }
  // A workstation's run that starts the program afterwards (the helper "eco" writes down in Eco()
  // that it was started), after setting back the time of the local copy `local`, when there is
  // one, so that it is not current.
  Rodada Estacao(const std::filesystem::path& local) const {
    using namespace std::chrono_literals;
    if (std::filesystem::exists(local)) {
      std::filesystem::last_write_time(local, std::filesystem::file_time_type::clock::now() - 24h);
    }
    return Executa();
  }
  // The same, as the local copy stands.
  Rodada Executa() const {
    std::filesystem::remove(Eco());
    return Roda({u"/atualizar", u"/silencioso", u"/executar"},
                {{"ATUALIZADOR_ECO", Eco().string()}});
  }
  // Whether the program that run started has written down that it was, within ten seconds.
  bool Iniciou() const {
    using namespace std::chrono_literals;
    for (int i = 0; i < 500 && !std::filesystem::exists(Eco()); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    return std::filesystem::exists(Eco());
  }
  std::filesystem::path Eco() const { return raiz_ / "eco.txt"; }

  std::vector<std::string> Log() const { return Linhas(LeBytes(Log_())); }
  const std::filesystem::path& Programa() const { return programa_; }
  std::filesystem::path Log_() const { return raiz_ / "Atualizador.log"; }

  const std::filesystem::path& Raiz() const { return raiz_.caminho(); }
  const std::filesystem::path& Servidor() const { return servidor_; }
  const std::filesystem::path& Local() const { return local_; }

 private:
  const ServidorELocal dirs_;
  const DiretorioTemporario& raiz_ = dirs_.raiz;
  const std::filesystem::path& servidor_ = dirs_.servidor;
  const std::filesystem::path& local_ = dirs_.local;
  std::filesystem::path programa_;
  std::filesystem::path deTeste_;
};
