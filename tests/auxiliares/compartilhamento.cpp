// A share for the tests that fails on request: a FUSE file system that passes through to a
// directory, and obeys the order written in a control file, read again at every call:
//   passa                  every call goes through
//   trava                  every call waits until the order changes
//   trava-leitura N        reads at or past byte N of a file wait until the order changes (a read
//                          that crosses it returns what comes before it)
//   bloqueia S             every call waits S seconds (or until the order changes) and fails with
//                          EIO, as a network client that times out
//   limita B M             reads pass at B bytes per second in all, and every call takes M ms more
//   limita-sem-ligacao B M the same, on a share that makes no hard links (as SMB)
//   vira N                 reads pass, but byte N of every file arrives with its bits turned, as
//                          from a share that damages data in transit and keeps the size
//   vira-escrita N         writes pass, but byte N of every file is stored with its bits turned
//   trava-escrita N        writes at or past byte N of a file wait until the order changes (a
//                          write that crosses it stores what comes before it)
//   conta [M]              every call goes through, M ms later (0 without M), and is counted:
//                          "<control file>.chamadas" holds how many calls the share received
//                          since the order was given, or since that file was removed
//
// Usage: compartilhamento <directory> <control file> <mount point> [FUSE options]

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

std::string fundo;
std::string controle;

struct Ordem {
  enum Tipo {
    Passa,
    Trava,
    TravaLeitura,
    TravaEscrita,
    Bloqueia,
    Limita,
    LimitaSemLigacao,
    Vira,
    ViraEscrita,
    Conta
  } tipo = Passa;
  long long n = 0;
  long long m = 0;
  std::string texto;
};

Ordem LeOrdem() {
  Ordem ordem;
  std::ifstream arquivo(controle);
  std::getline(arquivo, ordem.texto);
  std::istringstream linha(ordem.texto);
  std::string nome;
  linha >> nome >> ordem.n >> ordem.m;
  if (nome == "trava") ordem.tipo = Ordem::Trava;
  if (nome == "trava-leitura") ordem.tipo = Ordem::TravaLeitura;
  if (nome == "bloqueia") ordem.tipo = Ordem::Bloqueia;
  if (nome == "limita") ordem.tipo = Ordem::Limita;
  if (nome == "limita-sem-ligacao") ordem.tipo = Ordem::LimitaSemLigacao;
  if (nome == "vira") ordem.tipo = Ordem::Vira;
  if (nome == "vira-escrita") ordem.tipo = Ordem::ViraEscrita;
  if (nome == "trava-escrita") ordem.tipo = Ordem::TravaEscrita;
  if (nome == "conta") ordem.tipo = Ordem::Conta;
  return ordem;
}

constexpr auto kVolta = 20ms;

// The throttle's clock: when the next read may pass.
std::mutex travaLimite;
Relogio::time_point livreEm;

// The count of calls that "conta" keeps, from the moment it was ordered.
std::mutex travaConta;
long chamadas = 0;
std::string ordemContada;

// Every call, whatever it is, counts once when the order is to count.
void Conta() {
  const Ordem ordem = LeOrdem();
  const std::lock_guard<std::mutex> guarda(travaConta);
  if (ordem.tipo != Ordem::Conta) {
    ordemContada.clear();
    return;
  }
  const std::string arquivo = controle + ".chamadas";
  if (ordem.texto != ordemContada || ::access(arquivo.c_str(), F_OK) != 0) {
    ordemContada = ordem.texto;
    chamadas = 0;
  }
  ++chamadas;
  const std::string novo = arquivo + ".novo";
  std::ofstream(novo) << chamadas << "\n";
  std::rename(novo.c_str(), arquivo.c_str());
}

// What every call does first: 0 to go on, or the error to answer. For a read or a write, `inicio`
// and `tamanho` say what it asks for, and `tamanho` is cut to what may be answered.
int Obedece(long long inicio = -1, std::size_t* tamanho = nullptr, bool escrita = false) {
  Conta();
  for (;;) {
    const Ordem ordem = LeOrdem();
    switch (ordem.tipo) {
      case Ordem::Passa:
      case Ordem::Vira:
      case Ordem::ViraEscrita:
        return 0;
      case Ordem::Conta:
        std::this_thread::sleep_for(std::chrono::milliseconds(ordem.n));
        return 0;
      case Ordem::Trava:
        std::this_thread::sleep_for(kVolta);
        continue;
      case Ordem::TravaLeitura:
      case Ordem::TravaEscrita:
        if (inicio < 0 || escrita != (ordem.tipo == Ordem::TravaEscrita)) return 0;
        if (inicio >= ordem.n) {
          std::this_thread::sleep_for(kVolta);
          continue;
        }
        *tamanho = std::min<std::size_t>(*tamanho, static_cast<std::size_t>(ordem.n - inicio));
        return 0;
      case Ordem::Bloqueia: {
        const auto fim = Relogio::now() + std::chrono::seconds(ordem.n);
        while (Relogio::now() < fim && LeOrdem().texto == ordem.texto) {
          std::this_thread::sleep_for(kVolta);
        }
        return -EIO;
      }
      case Ordem::Limita:
      case Ordem::LimitaSemLigacao: {
        std::this_thread::sleep_for(std::chrono::milliseconds(ordem.m));
        if (inicio < 0 || escrita || ordem.n <= 0) return 0;
        // The bytes arrive once the link has carried them, after those of the reads before.
        Relogio::time_point chegada;
        {
          const std::lock_guard<std::mutex> guarda(travaLimite);
          const auto duracao =
              std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(
                  static_cast<double>(*tamanho) / static_cast<double>(ordem.n)));
          chegada = std::max(livreEm, Relogio::now()) + duracao;
          livreEm = chegada;
        }
        std::this_thread::sleep_until(chegada);
        return 0;
      }
    }
  }
}

std::string Real(const char* caminho) { return fundo + caminho; }

void* Inicia(fuse_conn_info* /*conexao*/, fuse_config* config) {
  // Every call reaches this file system: nothing is answered from the kernel's caches.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->direct_io = 1;
  config->use_ino = 1;
  return nullptr;
}

int Atributos(const char* caminho, struct stat* info, fuse_file_info* arquivo) {
  if (const int r = Obedece(); r != 0) return r;
  // An open file's own state, whatever its name names now.
  if (arquivo != nullptr) {
    return ::fstat(static_cast<int>(arquivo->fh), info) == 0 ? 0 : -errno;
  }
  return ::lstat(Real(caminho).c_str(), info) == 0 ? 0 : -errno;
}

int Acesso(const char* caminho, int modo) {
  if (const int r = Obedece(); r != 0) return r;
  return ::access(Real(caminho).c_str(), modo) == 0 ? 0 : -errno;
}

int LeDiretorio(const char* caminho, void* buffer, fuse_fill_dir_t preenche, off_t /*inicio*/,
                fuse_file_info* /*arquivo*/, fuse_readdir_flags /*flags*/) {
  if (const int r = Obedece(); r != 0) return r;
  DIR* diretorio = ::opendir(Real(caminho).c_str());
  if (diretorio == nullptr) return -errno;
  while (const dirent* entrada = ::readdir(diretorio)) {
    struct stat info {};
    info.st_ino = entrada->d_ino;
    info.st_mode = static_cast<mode_t>(entrada->d_type) << 12;
    if (preenche(buffer, entrada->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
      break;
    }
  }
  ::closedir(diretorio);
  return 0;
}

// The flags a file is opened with behind the share: its own, less what only the kernel's side of
// the share keeps.
int Flags(const fuse_file_info* arquivo) { return (arquivo->flags & ~O_APPEND) | O_CLOEXEC; }

int Abre(const char* caminho, fuse_file_info* arquivo) {
  if (const int r = Obedece(); r != 0) return r;
  const int fd = ::open(Real(caminho).c_str(), Flags(arquivo));
  if (fd < 0) return -errno;
  arquivo->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Cria(const char* caminho, mode_t modo, fuse_file_info* arquivo) {
  if (const int r = Obedece(); r != 0) return r;
  const int fd = ::open(Real(caminho).c_str(), Flags(arquivo) | O_CREAT, modo);
  if (fd < 0) return -errno;
  arquivo->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Escreve(const char* /*caminho*/, const char* dados, std::size_t tamanho, off_t inicio,
            fuse_file_info* arquivo) {
  if (const int r = Obedece(inicio, &tamanho, true); r != 0) return r;
  std::string bytes(dados, tamanho);
  if (const Ordem ordem = LeOrdem(); ordem.tipo == Ordem::ViraEscrita && ordem.n >= inicio &&
                                     ordem.n < inicio + static_cast<long long>(tamanho)) {
    bytes[ordem.n - inicio] = static_cast<char>(~bytes[ordem.n - inicio]);
  }
  const ssize_t n = ::pwrite(static_cast<int>(arquivo->fh), bytes.data(), bytes.size(), inicio);
  return n < 0 ? -errno : static_cast<int>(n);
}

// The calls that change the directory or a file's state pass through to the directory behind.
int Resultado(int r) { return r == 0 ? 0 : -errno; }

int Trunca(const char* caminho, off_t tamanho, fuse_file_info* arquivo) {
  if (const int r = Obedece(); r != 0) return r;
  if (arquivo != nullptr) return Resultado(::ftruncate(static_cast<int>(arquivo->fh), tamanho));
  return Resultado(::truncate(Real(caminho).c_str(), tamanho));
}

int Apaga(const char* caminho) {
  if (const int r = Obedece(); r != 0) return r;
  return Resultado(::unlink(Real(caminho).c_str()));
}

int Renomeia(const char* origem, const char* destino, unsigned int flags) {
  if (const int r = Obedece(); r != 0) return r;
  return Resultado(
      ::renameat2(AT_FDCWD, Real(origem).c_str(), AT_FDCWD, Real(destino).c_str(), flags));
}

int Liga(const char* origem, const char* destino) {
  if (const int r = Obedece(); r != 0) return r;
  // A share without hard links, as SMB's.
  if (LeOrdem().tipo == Ordem::LimitaSemLigacao) return -EPERM;
  return Resultado(::link(Real(origem).c_str(), Real(destino).c_str()));
}

int CriaDiretorio(const char* caminho, mode_t modo) {
  if (const int r = Obedece(); r != 0) return r;
  return Resultado(::mkdir(Real(caminho).c_str(), modo));
}

int ApagaDiretorio(const char* caminho) {
  if (const int r = Obedece(); r != 0) return r;
  return Resultado(::rmdir(Real(caminho).c_str()));
}

int Permissoes(const char* caminho, mode_t modo, fuse_file_info* arquivo) {
  if (const int r = Obedece(); r != 0) return r;
  if (arquivo != nullptr) return Resultado(::fchmod(static_cast<int>(arquivo->fh), modo));
  return Resultado(::chmod(Real(caminho).c_str(), modo));
}

int Tempos(const char* caminho, const timespec tempos[2], fuse_file_info* arquivo) {
  if (const int r = Obedece(); r != 0) return r;
  if (arquivo != nullptr) return Resultado(::futimens(static_cast<int>(arquivo->fh), tempos));
  return Resultado(::utimensat(AT_FDCWD, Real(caminho).c_str(), tempos, AT_SYMLINK_NOFOLLOW));
}

int Descarrega(const char* /*caminho*/, int /*so_dados*/, fuse_file_info* arquivo) {
  if (const int r = Obedece(); r != 0) return r;
  return Resultado(::fsync(static_cast<int>(arquivo->fh)));
}

int Le(const char* /*caminho*/, char* buffer, std::size_t tamanho, off_t inicio,
       fuse_file_info* arquivo) {
  if (const int r = Obedece(inicio, &tamanho); r != 0) return r;
  const ssize_t n = ::pread(static_cast<int>(arquivo->fh), buffer, tamanho, inicio);
  if (n < 0) return -errno;
  if (const Ordem ordem = LeOrdem();
      ordem.tipo == Ordem::Vira && ordem.n >= inicio && ordem.n < inicio + n) {
    buffer[ordem.n - inicio] = static_cast<char>(~buffer[ordem.n - inicio]);
  }
  return static_cast<int>(n);
}

int Solta(const char* /*caminho*/, fuse_file_info* arquivo) {
  Conta();
  ::close(static_cast<int>(arquivo->fh));
  return 0;
}

int Volume(const char* caminho, struct statvfs* info) {
  if (const int r = Obedece(); r != 0) return r;
  return ::statvfs(Real(caminho).c_str(), info) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: %s <diretorio> <controle> <ponto> [opcoes]\n", argv[0]);
    return 2;
  }
  fundo = argv[1];
  controle = argv[2];
  fuse_operations operacoes{};
  operacoes.init = Inicia;
  operacoes.getattr = Atributos;
  operacoes.access = Acesso;
  operacoes.readdir = LeDiretorio;
  operacoes.open = Abre;
  operacoes.read = Le;
  operacoes.release = Solta;
  operacoes.statfs = Volume;
  operacoes.create = Cria;
  operacoes.write = Escreve;
  operacoes.truncate = Trunca;
  operacoes.unlink = Apaga;
  operacoes.rename = Renomeia;
  operacoes.link = Liga;
  operacoes.mkdir = CriaDiretorio;
  operacoes.rmdir = ApagaDiretorio;
  operacoes.chmod = Permissoes;
  operacoes.utimens = Tempos;
  operacoes.fsync = Descarrega;
  std::vector<char*> argumentos{
      argv[0], argv[3], const_cast<char*>("-f"), const_cast<char*>("-o"),
      const_cast<char*>("fsname=compartilhamento,default_permissions,max_threads=64")};
  for (int i = 4; i < argc; ++i) argumentos.push_back(argv[i]);
  return fuse_main(static_cast<int>(argumentos.size()), argumentos.data(), &operacoes, nullptr);
}
