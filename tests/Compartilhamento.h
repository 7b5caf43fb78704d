#pragma once

// The shares of the tests: the failing share, as tests/compartilhamento.sh mounts it (a FUSE file
// system that passes through to a directory and obeys an order written to its control file), and a
// real SMB share, as tests/smb.sh mounts it.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "Temporario.h"

using Relogio = std::chrono::steady_clock;

// A share that a script mounted: the directory it named in `variavel`, with "ponto" (the share as
// its client shows it) and "fundo" (the directory behind it).
class Montagem {
 public:
  Montagem(const Montagem&) = delete;
  Montagem& operator=(const Montagem&) = delete;

  // A directory of the share's, empty: as the share shows it, and as it is written behind it.
  std::pair<std::filesystem::path, std::filesystem::path> NovoDiretorio() {
    const std::string nome = "caso" + std::to_string(++casos_) + "-" +
                             std::to_string(Relogio::now().time_since_epoch().count());
    std::filesystem::create_directory(base_ / "fundo" / nome);
    return {base_ / "ponto" / nome, base_ / "fundo" / nome};
  }

 protected:
  explicit Montagem(const char* variavel) : base_(NoSistema(std::getenv(variavel))) {}
  ~Montagem() = default;
  // Why there is no such share, or nothing when there is one.
  static std::optional<std::string> Ausente(const char* variavel, const char* sem,
                                            const std::string& qual, const char* script) {
    if (std::getenv(variavel) != nullptr) return std::nullopt;
    const char* motivo = std::getenv(sem);
    return "no " + qual + " for these cases: " +
           (motivo != nullptr ? motivo : std::string("run them through ") + script);
  }
  std::filesystem::path base_;

 private:
  // Under Wine, the Unix path the script gave is reached through the Z: drive.
  static std::filesystem::path NoSistema(std::string caminho) {
#ifdef _WIN32
    caminho.insert(0, "Z:");
    for (char& c : caminho) c = c == '/' ? '\\' : c;
#endif
    return caminho;
  }
  int casos_ = 0;
};

// The failing share, and the order it obeys. It goes back to passing every call through when it
// goes.
class Compartilhamento : public Montagem {
 public:
  static std::optional<std::string> Ausente() {
    return Montagem::Ausente("ATUALIZADOR_COMPARTILHAMENTO", "ATUALIZADOR_SEM_COMPARTILHAMENTO",
                             "FUSE share", "tests/compartilhamento.sh");
  }

  Compartilhamento() : Montagem("ATUALIZADOR_COMPARTILHAMENTO") {}
  ~Compartilhamento() { Ordena("passa"); }

  // Written whole at once: the share never reads half an order.
  void Ordena(const std::string& ordem) const {
    const std::filesystem::path novo = base_ / "controle.novo";
    EscreveBytes(novo, ordem + "\n");
    std::filesystem::rename(novo, base_ / "controle");
  }
  // How many calls the share received since the order "conta" was given or ZeraChamadas, once the
  // last of them has come in.
  long Chamadas() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return std::atol(LeBytes(base_ / "controle.chamadas").c_str());
  }
  void ZeraChamadas() const {
    std::error_code ec;
    std::filesystem::remove(base_ / "controle.chamadas", ec);
  }
};

// Samba's server on the loopback, its share mounted through smbnetfs.
class Smb : public Montagem {
 public:
  static std::optional<std::string> Ausente() {
    return Montagem::Ausente("ATUALIZADOR_SMB", "ATUALIZADOR_SEM_SMB", "SMB share", "tests/smb.sh");
  }
  Smb() : Montagem("ATUALIZADOR_SMB") {}
};

// A server file for a copy that stalls a third of the way: its size, and the order that keeps
// every read past its first MiB waiting.
inline constexpr std::size_t kTamanhoQuePara = std::size_t{3} << 20;
inline const std::string kParaNoMeio = "trava-leitura " + std::to_string(1 << 20);
// That file's content: letters in turn, so that a byte out of place shows.
inline std::string ConteudoQuePara() {
  std::string conteudo(kTamanhoQuePara, '\0');
  for (std::size_t i = 0; i < conteudo.size(); ++i) {
    conteudo[i] = static_cast<char>('a' + i % 26);
  }
  return conteudo;
}

// The share passes again when this goes, before the run waited for (a run held by a call the
// share keeps is let end).
struct Liberacao {
  const Compartilhamento& compartilhamento;
  ~Liberacao() { compartilhamento.Ordena("passa"); }
};
