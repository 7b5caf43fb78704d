// The updater against a web server (run through tests/web.sh, which starts nginx on the
// loopback and the tests' relay in front of it):
//   - a whole run (a 64 MiB program, not current, signed: plain http:// needs the key) against
//     `curl -o` of the same file plus `sync` and `sha256sum` of it, alternating: "web ratio: X"
//     (curl's time over ours; at least 0.95 is the goal); and the same over https, without the
//     key: "https ratio: X";
//   - a current start through the relay that makes every request wait 50 ms, against one
//     `curl -I` through it: "requests per current start: N" (from nginx's log) and "current start
//     ratio: X" (ours over curl's; at most 1.5 is the goal);
//   - a storm: 24 workstations updating at once from the one web server, against 24 `curl -o`
//     at once: "storm of 24: ..." with the bytes per second of both.
//
// Build it without the sanitizers for a figure worth recording: the "bench" preset does.

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Medida.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kTamanho = 64ULL << 20;
constexpr int kRodadas = 11;
constexpr int kEstacoes = 24;

std::string Variavel(const char* nome) {
  const char* valor = std::getenv(nome);
  return valor != nullptr ? valor : "";
}

std::size_t LinhasDe(const std::string& arquivo) {
  std::ifstream entrada(arquivo);
  std::size_t n = 0;
  for (std::string linha; std::getline(entrada, linha);) ++n;
  return n;
}

// A workstation: the program, its settings (with the administrator's key, which plain http://
// needs) and its local directory.
fs::path Estacao(const fs::path& raiz, const fs::path& programa, const std::string& servidor,
                 const std::string& chave) {
  fs::create_directories(raiz / "local");
  if (!fs::exists(raiz / "Atualizador")) fs::create_hard_link(programa, raiz / "Atualizador");
  std::ofstream(raiz / "Dorvantel.ini")
      << "[Parametro]\nServidor=" << servidor << "\nLocal=" << (raiz / "local").string()
      << "\nArquivo=Calvorina.exe\nPrazo=30\n"
      << chave << "\n";
  return raiz / "Atualizador";
}

// The administrator's key, made by the program, and the served file signed with it in place: the
// settings' line, empty when either step failed.
std::string AssinaOServido(const fs::path& raiz, const fs::path& programa,
                           const fs::path& servido) {
  fs::create_directories(raiz);
  fs::create_hard_link(programa, raiz / "Atualizador");
  std::ofstream(raiz / "Dorvantel.ini")
      << "[Parametro]\nServidor=" << servido.string() << "\nLocal=" << raiz.string()
      << "\nArquivo=Calvorina.exe\n";
  const std::string chave = (raiz / "admin.pem").string();
  const std::string admin = (raiz / "Atualizador").string();
  const std::string saida = (raiz / "chave.txt").string();
  if (std::system(
          ("'" + admin + "' /chave '" + chave + "' /silencioso > '" + saida + "'").c_str()) != 0 ||
      std::system(("'" + admin + "' /publicar '" + (servido / "Calvorina.exe").string() +
                   "' /assinar '" + chave + "' /forcar /silencioso > /dev/null")
                      .c_str()) != 0) {
    return {};
  }
  std::ifstream lida(saida);
  for (std::string linha; std::getline(lida, linha);) {
    if (linha.rfind("Chave=", 0) == 0) return linha;
  }
  return {};
}

// Starts all of them at once and answers, in seconds, how long until the last one ended; a
// negative time when any failed.
double TodosDeUmaVez(const std::vector<std::vector<std::string>>& comandos) {
  const auto inicio = std::chrono::steady_clock::now();
  std::vector<pid_t> filhos;
  for (const auto& comando : comandos) {
    std::vector<char*> argv;
    for (const auto& a : comando) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ) == 0) {
      filhos.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&acoes);
  }
  bool certo = filhos.size() == comandos.size();
  for (const pid_t pid : filhos) {
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    certo = certo && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
  }
  const auto fim = std::chrono::steady_clock::now();
  return certo ? std::chrono::duration<double>(fim - inicio).count() : -1;
}

}  // namespace

int main(int, char** argv) {
  const std::string http = Variavel("ATUALIZADOR_WEB_HTTP");
  const std::string atrasa = Variavel("ATUALIZADOR_WEB_ATRASA");
  const std::string acessos = Variavel("ATUALIZADOR_WEB_ACESSOS");
  if (http.empty() || atrasa.empty()) {
    std::fprintf(stderr, "bench_web: rode-o por tests/web.sh (nginx e o relé dos testes)\n");
    return 2;
  }
  const fs::path servido = Variavel("ATUALIZADOR_WEB_DIR");
  const fs::path programa = fs::canonical(argv[0]).parent_path().parent_path() / "Atualizador";
  const fs::path dir = fs::temp_directory_path() / ("bench-web-" + std::to_string(::getpid()));
  {
    std::ofstream saida(servido / "Calvorina.exe", std::ios::binary);
    std::mt19937_64 sorte(7);
    std::vector<std::uint64_t> bloco(1 << 17);
    for (std::uintmax_t escrito = 0; escrito < kTamanho; escrito += bloco.size() * 8) {
      for (auto& b : bloco) b = sorte();
      saida.write(reinterpret_cast<const char*>(bloco.data()),
                  static_cast<std::streamsize>(bloco.size() * 8));
    }
  }
  const std::string chave = AssinaOServido(dir / "admin", programa, servido);
  bool certo = !chave.empty();
  const std::string url = http + "Calvorina.exe";

  // 1. A whole run against curl -o and sync, and sha256sum of the copy: the run checks its copy
  // against the signed statement.
  const fs::path estacao = Estacao(dir / "estacao", programa, http, chave);
  const fs::path local = dir / "estacao" / "local" / "Calvorina.exe";
  const fs::path deCurl = dir / "curl.exe";
  std::vector<double> nossos, docurl;
  for (int r = -1; r < kRodadas; ++r) {
    fs::remove(local);
    const double nosso = Mede({estacao.string(), "/atualizar", "/silencioso"});
    certo = certo && nosso >= 0 && fs::file_size(local) == kTamanho;
    fs::remove(deCurl);
    const double curl =
        Mede({"/bin/sh", "-c",
              "curl -sf -o '" + deCurl.string() + "' '" + url + "' && sync '" + deCurl.string() +
                  "' && sha256sum '" + deCurl.string() + "' > /dev/null"});
    certo = certo && curl >= 0 && fs::file_size(deCurl) == kTamanho;
    if (r < 0) continue;
    nossos.push_back(nosso);
    docurl.push_back(curl);
    for (const auto& item : fs::directory_iterator(local.parent_path())) fs::remove(item.path());
  }
  fs::remove(deCurl);
  const double nosso = Mediana(nossos);
  const double curl = Mediana(docurl);
  std::printf("web run (64 MiB, signed): ours %.1f ms, curl -o + sync + sha256sum %.1f ms\n", nosso,
              curl);
  std::printf("web ratio: %.3f\n", curl / nosso);

  // 1b. The same over https, without the key (https protects what is copied): every request of
  // the run on the one connection, its certificates checked once.
  const std::string https = Variavel("ATUALIZADOR_WEB_HTTPS");
  if (!https.empty()) {
    const bool comResumo = fs::exists(servido / "Calvorina.exe.sha256");
    Estacao(dir / "estacao", programa, https, "");
    nossos.clear();
    docurl.clear();
    for (int r = -1; r < kRodadas; ++r) {
      for (const auto& item : fs::directory_iterator(local.parent_path())) fs::remove(item.path());
      const double n = Mede({estacao.string(), "/atualizar", "/silencioso"});
      certo = certo && n >= 0 && fs::file_size(local) == kTamanho;
      fs::remove(deCurl);
      const double c =
          Mede({"/bin/sh", "-c",
                "curl -sf -o '" + deCurl.string() + "' '" + https + "Calvorina.exe' && sync '" +
                    deCurl.string() + "'" +
                    (comResumo ? " && sha256sum '" + deCurl.string() + "' > /dev/null" : "")});
      certo = certo && c >= 0 && fs::file_size(deCurl) == kTamanho;
      if (r < 0) continue;
      nossos.push_back(n);
      docurl.push_back(c);
    }
    fs::remove(deCurl);
    std::printf("https run (64 MiB%s): ours %.1f ms, curl -o + sync%s %.1f ms\n",
                comResumo ? ", digest" : ", no digest", Mediana(nossos),
                comResumo ? " + sha256sum" : "", Mediana(docurl));
    std::printf("https ratio: %.3f\n", Mediana(docurl) / Mediana(nossos));
  }

  // 2. A current start through 50 ms a request.
  Estacao(dir / "estacao", programa, atrasa, chave);
  fs::remove(local);
  certo = Mede({estacao.string(), "/atualizar", "/silencioso"}) >= 0 && certo;
  const std::size_t antes = LinhasDe(acessos);
  certo = Mede({estacao.string(), "/atualizar", "/silencioso"}) >= 0 && certo;
  // nginx writes its log line once the answer is sent: a moment after the client has it.
  ::usleep(300000);
  std::printf("requests per current start: %zu\n", LinhasDe(acessos) - antes);
  nossos.clear();
  docurl.clear();
  for (int r = 0; r < kRodadas; ++r) {
    const double n = Mede({estacao.string(), "/atualizar", "/silencioso"});
    const double c = Mede({"/usr/bin/curl", "-sfI", "-o", "/dev/null", atrasa + "Calvorina.exe"});
    certo = certo && n >= 0 && c >= 0;
    nossos.push_back(n);
    docurl.push_back(c);
  }
  std::printf("current start through 50 ms a request: ours %.1f ms, curl -I %.1f ms\n",
              Mediana(nossos), Mediana(docurl));
  std::printf("current start ratio: %.2f\n", Mediana(nossos) / Mediana(docurl));

  // 3. The storm.
  std::vector<std::vector<std::string>> estacoes, curls;
  for (int e = 0; e < kEstacoes; ++e) {
    const fs::path raiz = dir / ("estacao" + std::to_string(e + 1));
    estacoes.push_back(
        {Estacao(raiz, programa, http, chave).string(), "/atualizar", "/silencioso"});
    const std::string destino = (raiz / "curl.exe").string();
    curls.push_back(
        {"/bin/sh", "-c", "curl -sf -o '" + destino + "' '" + url + "' && sync '" + destino + "'"});
  }
  const double tempestade = TodosDeUmaVez(estacoes);
  const double deCurls = TodosDeUmaVez(curls);
  certo = certo && tempestade > 0 && deCurls > 0;
  for (int e = 0; e < kEstacoes; ++e) {
    const fs::path raiz = dir / ("estacao" + std::to_string(e + 1));
    certo = certo && fs::file_size(raiz / "local" / "Calvorina.exe") == kTamanho;
  }
  const double mib = static_cast<double>(kTamanho * kEstacoes) / (1 << 20);
  std::printf(
      "storm of %d: %.2f s, %.0f MiB/s in all; %d curl -o + sync at once: %.2f s, "
      "%.0f MiB/s; ratio %.3f\n",
      kEstacoes, tempestade, mib / tempestade, kEstacoes, deCurls, mib / deCurls,
      deCurls / tempestade);
  fs::remove_all(dir);
  fs::remove(servido / "Calvorina.exe");
  fs::remove(servido / "Calvorina.exe.assinatura");
  fs::remove(servido / "Calvorina.exe.sha256");
  if (!certo) {
    std::fprintf(stderr, "bench_web: um passo falhou\n");
    return 1;
  }
  return 0;
}
