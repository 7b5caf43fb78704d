// The platform layer on Linux and other POSIX systems: our own stand-ins for the Windows services
// the program was written against, built on /proc, pidfds and plain file calls.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "PerfilIni.h"
#include "Plataforma.h"
#include "Posix.h"

namespace plataforma {

namespace posix {

Erro ErroDoSistema(int codigo) {
  char buffer[256] = {};
  // The GNU variant may return a static string instead of filling the buffer.
  const char* texto = strerror_r(codigo, buffer, sizeof buffer);
  return Erro{DeUtf8(texto), codigo};
}

bool EscreveTudo(int fd, std::string_view dados) {
  while (!dados.empty()) {
    const ssize_t n = ::write(fd, dados.data(), dados.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    dados.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void DescarregaDiretorio(const std::filesystem::path& arquivo) {
  const auto pai = arquivo.parent_path();
  Descritor fd(::open(pai.empty() ? "." : pai.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

std::optional<std::string> LeTudo(int diretorio, const char* caminho) {
  Descritor fd(::openat(diretorio, caminho, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string dados;
  char bloco[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), bloco, sizeof bloco);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return dados;
    dados.append(bloco, static_cast<std::size_t>(n));
  }
}

}  // namespace posix

using namespace posix;

// ---- Text -----------------------------------------------------------------------------------

std::filesystem::path CaminhoDeTexto(std::u16string_view texto) {
  return std::filesystem::path(ParaUtf8(texto));
}

std::u16string TextoDeCaminho(const std::filesystem::path& caminho) {
  return DeUtf8(caminho.native());
}

// ---- The running program ----------------------------------------------------------------------

Resultado<std::filesystem::path> CaminhoExecutavel() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return UltimoErro();
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// ---- Private-profile (INI) files ----------------------------------------------------------------

std::u16string LePerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                        std::u16string_view chave, std::u16string_view padrao) {
  if (const auto bytes = LeTudo(AT_FDCWD, arquivo.c_str())) {
    const ini::Texto texto = ini::Decodifica(*bytes);
    if (auto achado = ini::Procura(texto.conteudo, secao, chave)) {
      return ini::Entrega(*achado, kTamanhoBufferPerfil);
    }
  }
  std::u16string valor(padrao);
  if (valor.size() >= kTamanhoBufferPerfil) valor.resize(kTamanhoBufferPerfil - 1);
  return valor;
}

Resultado<void> GravaPerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                            std::u16string_view chave, std::u16string_view valor) {
  // A link keeps pointing at the file it named; the file behind it is what gets replaced.
  std::filesystem::path destino = arquivo;
  struct stat link {};
  if (::lstat(arquivo.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    destino = std::filesystem::weakly_canonical(arquivo, ec);
    if (ec) return ErroDoSistema(ec.value());
  }

  ini::Texto texto;
  mode_t modo = 0666;
  struct stat info {};
  if (::stat(destino.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
    const auto bytes = LeTudo(AT_FDCWD, destino.c_str());
    if (!bytes) return UltimoErro();
    texto = ini::Decodifica(*bytes);
    modo = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return UltimoErro();
  } else {
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    modo &= ~mascara;
  }

  const std::u16string novo = ini::Altera(texto.conteudo, secao, chave, valor);
  auto bytes = ini::Codifica(novo, texto.codificacao);
  if (!bytes) bytes = ini::Codifica(novo, ini::Codificacao::Utf8);

  // The new content goes to a file beside the old one, which it then replaces in one step, so a
  // failure at any point leaves the old file whole.
  std::string temporario = destino.string() + ".XXXXXX";
  Descritor fd(::mkstemp(temporario.data()));
  if (fd.get() < 0) return UltimoErro();
  const bool gravou = ::fchmod(fd.get(), modo) == 0 && EscreveTudo(fd.get(), *bytes) &&
                      ::fsync(fd.get()) == 0 && ::close(fd.solta()) == 0 &&
                      ::rename(temporario.c_str(), destino.c_str()) == 0;
  if (!gravou) {
    const int codigo = errno;
    ::unlink(temporario.c_str());
    return ErroDoSistema(codigo);
  }
  DescarregaDiretorio(destino);
  return {};
}

// ---- Files ------------------------------------------------------------------------------------

bool ArquivoExiste(const std::filesystem::path& caminho) {
  struct stat info {};
  return ::stat(caminho.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DiretorioExiste(const std::filesystem::path& caminho) {
  struct stat info {};
  return ::stat(caminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::filesystem::path RaizAtual() { return "/"; }

Resultado<void> RenomeiaArquivo(const std::filesystem::path& origem,
                                const std::filesystem::path& destino) {
  if (::renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return UltimoErro();
    // File systems without an atomic no-replace rename: a hard link refuses an existing name too.
    if (::link(origem.c_str(), destino.c_str()) != 0) return UltimoErro();
    if (::unlink(origem.c_str()) != 0) {
      const int codigo = errno;
      ::unlink(destino.c_str());
      return ErroDoSistema(codigo);
    }
  }
  DescarregaDiretorio(destino);
  return {};
}

namespace {

// Large enough for the kernel to copy at full speed, small enough to tell progress often.
constexpr std::size_t kPedacoCopia = std::size_t{16} << 20;

// Each copier answers 0 once the whole file is copied, or the errno of its failure.

// The kernel's own copy. EXDEV when the kernel will not copy between these two files at all, which
// it says before copying anything.
int CopiaPeloNucleo(int entrada, int saida, std::uint64_t total, std::uint64_t& copiados,
                    const ProgressoCopia& progresso) {
  for (;;) {
    const ssize_t n = ::copy_file_range(entrada, nullptr, saida, nullptr, kPedacoCopia, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      const bool recusa = errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EPERM;
      return copiados == 0 && recusa ? EXDEV : errno;
    }
    if (n == 0) return 0;
    copiados += static_cast<std::uint64_t>(n);
    if (progresso) progresso(copiados, std::max(total, copiados));
  }
}

int CopiaPorBlocos(int entrada, int saida, std::uint64_t total, std::uint64_t& copiados,
                   const ProgressoCopia& progresso) {
  std::vector<char> bloco(std::size_t{1} << 20);
  std::uint64_t avisado = copiados;
  for (;;) {
    const ssize_t n = ::read(entrada, bloco.data(), bloco.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (!EscreveTudo(saida, std::string_view(bloco.data(), static_cast<std::size_t>(n)))) {
      return errno;
    }
    copiados += static_cast<std::uint64_t>(n);
    if (progresso && copiados - avisado >= kPedacoCopia) {
      avisado = copiados;
      progresso(copiados, std::max(total, copiados));
    }
  }
}

}  // namespace

Resultado<void> CopiaArquivo(const std::filesystem::path& origem,
                             const std::filesystem::path& destino,
                             const ProgressoCopia& progresso) {
  Descritor entrada(::open(origem.c_str(), O_RDONLY | O_CLOEXEC));
  if (entrada.get() < 0) return UltimoErro();
  struct stat info {};
  if (::fstat(entrada.get(), &info) != 0) return UltimoErro();
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  Descritor saida(::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (saida.get() < 0) return UltimoErro();

  auto falha = [&](int codigo) -> Resultado<void> {
    // Never leave half a file under the destination's name.
    ::unlink(destino.c_str());
    return ErroDoSistema(codigo);
  };
  const auto total = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t copiados = 0;
  int codigo = CopiaPeloNucleo(entrada.get(), saida.get(), total, copiados, progresso);
  // Read and write only where the kernel refuses this pair of files.
  if (codigo == EXDEV)
    codigo = CopiaPorBlocos(entrada.get(), saida.get(), total, copiados, progresso);
  if (codigo != 0) return falha(codigo);
  // As on Windows, the copy carries the source's permission bits (whatever the umask) and its
  // modification time, so an executable stays executable and keeps its date.
  const timespec tempos[2] = {info.st_atim, info.st_mtim};
  if (::fchmod(saida.get(), info.st_mode & 07777) != 0 || ::futimens(saida.get(), tempos) != 0 ||
      ::fsync(saida.get()) != 0 || ::close(saida.solta()) != 0) {
    return falha(errno);
  }
  DescarregaDiretorio(destino);
  return {};
}

Resultado<std::uint64_t> TamanhoArquivo(const std::filesystem::path& caminho) {
  Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return UltimoErro();
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return UltimoErro();
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  return static_cast<std::uint64_t>(info.st_size);
}

// Nothing holds a file against a rename or a copy here.
bool ArquivoEmUso(const Erro& /*erro*/) { return false; }

Resultado<void> DescarregaArquivo(const std::filesystem::path& caminho) {
  Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) return UltimoErro();
  return {};
}

Resultado<void> ApagaArquivo(const std::filesystem::path& caminho) {
  if (::unlink(caminho.c_str()) != 0) return UltimoErro();
  return {};
}

// ---- Clock and pause --------------------------------------------------------------------------

DataHora AgoraLocal() {
  const std::time_t agora = std::time(nullptr);
  std::tm partes{};
  ::localtime_r(&agora, &partes);
  return {partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday,
          partes.tm_hour,        partes.tm_min,     partes.tm_sec};
}

void Pausa(std::chrono::milliseconds duracao) { std::this_thread::sleep_for(duracao); }

// ---- Processes --------------------------------------------------------------------------------

namespace {

// The kernel keeps at most this many bytes of a program's name in /proc/PID/stat.
constexpr std::size_t kNomeCortado = 15;
constexpr unsigned long kThreadDoKernel = 0x00200000;  // PF_KTHREAD

struct Estado {
  std::string comm;
  char estado = '?';
  unsigned long flags = 0;
  std::uint64_t inicio = 0;
};

std::optional<Estado> LeEstado(int proc, const char* pid) {
  char caminho[64];
  std::snprintf(caminho, sizeof caminho, "%s/stat", pid);
  Descritor fd(::openat(proc, caminho, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  char dados[1024];
  const ssize_t n = ::read(fd.get(), dados, sizeof dados - 1);
  if (n <= 0) return std::nullopt;
  const std::string_view texto(dados, static_cast<std::size_t>(n));
  // The name stands between the first "(" and the last ")", and may itself hold either.
  const auto abre = texto.find('(');
  const auto fecha = texto.rfind(')');
  if (abre == std::string_view::npos || fecha == std::string_view::npos || fecha < abre) {
    return std::nullopt;
  }
  Estado e;
  e.comm.assign(texto.substr(abre + 1, fecha - abre - 1));
  // After the name: state (field 3), ..., flags (9), ..., starttime (22).
  std::string_view resto = texto.substr(fecha + 1);
  for (int campo = 3; campo <= 22; ++campo) {
    while (!resto.empty() && resto.front() == ' ') resto.remove_prefix(1);
    const auto fim = std::min(resto.find(' '), resto.size());
    const std::string_view valor = resto.substr(0, fim);
    if (valor.empty()) return std::nullopt;
    if (campo == 3) e.estado = valor.front();
    if (campo == 9 || campo == 22) {
      std::uint64_t numero = 0;
      for (const char c : valor) numero = numero * 10 + static_cast<std::uint64_t>(c - '0');
      if (campo == 9)
        e.flags = static_cast<unsigned long>(numero);
      else
        e.inicio = numero;
    }
    resto.remove_prefix(fim);
  }
  return e;
}

std::string_view NomeDoArquivo(std::string_view caminho) {
  const auto barra = caminho.find_last_of("/\\");
  return barra == std::string_view::npos ? caminho : caminho.substr(barra + 1);
}

// The file name the process runs, as killall sees it: the kernel's name when it is whole, and for
// a name the kernel cut, the file name of argv[0] or of the executable that it begins.
std::string NomeDaImagem(int proc, const char* pid, const std::string& comm) {
  if (comm.size() < kNomeCortado) return comm;
  char caminho[64];
  std::snprintf(caminho, sizeof caminho, "%s/cmdline", pid);
  if (const auto linha = LeTudo(proc, caminho)) {
    const std::string_view argv0(linha->c_str());
    const auto nome = NomeDoArquivo(argv0);
    if (nome.starts_with(comm)) return std::string(nome);
  }
  std::snprintf(caminho, sizeof caminho, "%s/exe", pid);
  char alvo[4096];
  const ssize_t n = ::readlinkat(proc, caminho, alvo, sizeof alvo);
  if (n > 0) {
    const auto nome = NomeDoArquivo(std::string_view(alvo, static_cast<std::size_t>(n)));
    if (nome.starts_with(comm)) return std::string(nome);
  }
  return comm;
}

bool EhNumero(const char* texto) {
  if (*texto == '\0') return false;
  for (; *texto != '\0'; ++texto) {
    if (*texto < '0' || *texto > '9') return false;
  }
  return true;
}

DIR* Diretorio(std::intptr_t alca) { return reinterpret_cast<DIR*>(alca); }

}  // namespace

Resultado<Instantaneo> Instantaneo::Tira() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return UltimoErro();
  return Instantaneo(reinterpret_cast<std::intptr_t>(proc));
}

Instantaneo::Instantaneo(Instantaneo&& outro) noexcept : alca_(outro.alca_) { outro.alca_ = 0; }

Instantaneo& Instantaneo::operator=(Instantaneo&& outro) noexcept {
  std::swap(alca_, outro.alca_);
  return *this;
}

Instantaneo::~Instantaneo() {
  if (alca_ != 0) ::closedir(Diretorio(alca_));
}

bool Instantaneo::Primeira(EntradaProcesso& entrada) {
  ::rewinddir(Diretorio(alca_));
  return Proxima(entrada);
}

bool Instantaneo::Proxima(EntradaProcesso& entrada) {
  DIR* proc = Diretorio(alca_);
  const int fd = ::dirfd(proc);
  while (const dirent* item = ::readdir(proc)) {
    if (!EhNumero(item->d_name)) continue;
    const auto estado = LeEstado(fd, item->d_name);
    // Gone since the listing, a kernel thread, or ended and not yet collected: not running.
    if (!estado || (estado->flags & kThreadDoKernel) != 0 || estado->estado == 'Z' ||
        estado->estado == 'X') {
      continue;
    }
    entrada.th32ProcessID = static_cast<std::uint32_t>(std::strtoul(item->d_name, nullptr, 10));
    entrada.szExeFile = DeUtf8(NomeDaImagem(fd, item->d_name, estado->comm));
    entrada.marca = estado->inicio;
    return true;
  }
  return false;
}

std::optional<Processo> Processo::Abre(const EntradaProcesso& entrada) {
  const auto pid = static_cast<pid_t>(entrada.th32ProcessID);
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return std::nullopt;
  Processo processo(fd, entrada.th32ProcessID);
  // The id may have passed to another process since the entry was read. The pidfd holds whatever
  // process had the id when it was opened; if that one still carries the entry's start time, the
  // pidfd is the entry's process and no other.
  char nome[32];
  std::snprintf(nome, sizeof nome, "%u", entrada.th32ProcessID);
  const auto estado = LeEstado(AT_FDCWD, (std::string("/proc/") + nome).c_str());
  if (!estado || estado->inicio != entrada.marca) return std::nullopt;
  return processo;
}

Processo::Processo(Processo&& outro) noexcept : alca_(outro.alca_), id_(outro.id_) {
  outro.alca_ = -1;
}

Processo& Processo::operator=(Processo&& outro) noexcept {
  std::swap(alca_, outro.alca_);
  std::swap(id_, outro.id_);
  return *this;
}

Processo::~Processo() {
  if (alca_ >= 0) ::close(static_cast<int>(alca_));
}

bool Processo::Termina() {
  return ::syscall(SYS_pidfd_send_signal, static_cast<int>(alca_), SIGKILL, nullptr, 0) == 0;
}

std::vector<std::uint32_t> EsperaTermino(std::span<const Processo> processos,
                                         std::chrono::milliseconds limite) {
  std::vector<pollfd> vigiados;
  vigiados.reserve(processos.size());
  for (const Processo& p : processos) {
    vigiados.push_back({static_cast<int>(p.Alca()), POLLIN, 0});
  }
  const auto prazo = std::chrono::steady_clock::now() + limite;
  for (;;) {
    std::size_t vivos = 0;
    for (pollfd& v : vigiados) {
      if (v.fd >= 0) {
        v.revents = 0;
        ++vivos;
      }
    }
    if (vivos == 0) break;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        prazo - std::chrono::steady_clock::now());
    const int n = ::poll(vigiados.data(), vigiados.size(),
                         static_cast<int>(std::max<std::int64_t>(resta.count(), 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A pidfd becomes readable once its process has ended; stop watching those.
    for (pollfd& v : vigiados) {
      if (v.fd >= 0 && v.revents != 0) v.fd = -1;
    }
  }
  std::vector<std::uint32_t> restantes;
  for (std::size_t i = 0; i < vigiados.size(); ++i) {
    if (vigiados[i].fd >= 0) restantes.push_back(processos[i].Id());
  }
  return restantes;
}

}  // namespace plataforma
