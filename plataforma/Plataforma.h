#pragma once

// What the operating system provides to the program, in one place. Each system has its own
// implementation (PlataformaWin.cpp on Windows, PlataformaPosix.cpp elsewhere); the layers above
// call only what is declared here. Nothing here throws: failures come back as Resultado, with the
// system's own description of what went wrong.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Resultado.h"

namespace plataforma {

// ---- Text -----------------------------------------------------------------------------------

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string DeUtf8(std::string_view texto);
// UTF-8 to UTF-16, or nothing when the bytes are not valid UTF-8.
std::optional<std::u16string> DeUtf8Estrito(std::string_view texto);
std::string ParaUtf8(std::u16string_view texto);

std::filesystem::path CaminhoDeTexto(std::u16string_view texto);
std::u16string TextoDeCaminho(const std::filesystem::path& caminho);
// The full path of `caminho`, from the working directory when it is relative.
std::filesystem::path CaminhoCompleto(const std::filesystem::path& caminho);

// The arguments as one Windows command line, each quoted so that CommandLineToArgvW (and the C
// runtime) read it back unchanged: blanks, quotes and backslashes before quotes included.
std::u16string LinhaDeComando(std::span<const std::u16string> argumentos);

// ---- The running program ----------------------------------------------------------------------

// Full path of the running executable, as the system reports it for the running module.
Resultado<std::filesystem::path> CaminhoExecutavel();

// One line, and a line break, on the standard output or the standard error, in UTF-8 (in the
// console's own characters on a Windows console). Nothing happens where there is no such stream,
// as for a Windows program without a console whose caller redirected nothing.
void EscreveNaSaida(std::u16string_view linha);
void EscreveNoErro(std::u16string_view linha);

// The names this machine and the user running the program go by.
std::u16string NomeDaMaquina();
std::u16string NomeDoUsuario();

// Starts `programa` with `argumentos`, in `diretorio`, and returns without waiting for it. The new
// process inherits no file or handle of this one.
Resultado<void> IniciaPrograma(const std::filesystem::path& programa,
                               std::span<const std::u16string> argumentos,
                               const std::filesystem::path& diretorio);

// A place in the program where the tests may end it at once, as a power cut would: when the
// environment variable ATUALIZADOR_PONTO_DE_FALHA names `ponto`, the process ends here with exit
// code 99, flushing nothing. Tests inside one process may set a hook instead, which then runs in
// place of that check (on whatever thread reaches the point).
void PontoDeFalha(std::string_view ponto);
void DefineGanchoDeFalha(std::function<void(std::string_view ponto)> gancho);

// ---- Private-profile (INI) files ----------------------------------------------------------------

// Room for a value read from a profile, its terminating null included.
inline constexpr std::size_t kTamanhoBufferPerfil = 2048;

// The value of `chave` in `secao`, or `padrao` when the file, the section or the key is missing.
// At most kTamanhoBufferPerfil - 1 characters are delivered.
std::u16string LePerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                        std::u16string_view chave, std::u16string_view padrao);

// Sets `chave` in `secao` to `valor`, creating the file, the section or the key as needed.
Resultado<void> GravaPerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                            std::u16string_view chave, std::u16string_view valor);

// ---- Files ------------------------------------------------------------------------------------

// True only for an existing file, never for a directory.
bool ArquivoExiste(const std::filesystem::path& caminho);
bool DiretorioExiste(const std::filesystem::path& caminho);
// The root directory of the current drive.
std::filesystem::path RaizAtual();
// Renames a file; refuses when `destino` already exists. On success the new name has reached the
// disk.
Resultado<void> RenomeiaArquivo(const std::filesystem::path& origem,
                                const std::filesystem::path& destino);
// Told, now and then during a copy, how many bytes of how many have been copied. It may be called
// from the thread that copies, and must not call back into the copy.
using ProgressoCopia = std::function<void(std::uint64_t copiados, std::uint64_t total)>;
// Copies a file; refuses when `destino` already exists. The copy keeps the source's modification
// time and permission bits. On success it has reached the disk; on failure nothing is left under
// `destino`.
Resultado<void> CopiaArquivo(const std::filesystem::path& origem,
                             const std::filesystem::path& destino,
                             const ProgressoCopia& progresso = {});
// The size of a file that can be opened for reading; an error for a directory.
Resultado<std::uint64_t> TamanhoArquivo(const std::filesystem::path& caminho);
// True for an error that says the file is in use by someone else for now, so that trying again
// in a moment may succeed.
bool ArquivoEmUso(const Erro& erro);
// Forces what was written to a file out to the disk.
Resultado<void> DescarregaArquivo(const std::filesystem::path& caminho);
Resultado<void> ApagaArquivo(const std::filesystem::path& caminho);
// Renames a file over another, replacing it if it exists.
Resultado<void> SubstituiArquivo(const std::filesystem::path& origem,
                                 const std::filesystem::path& destino);
// Appends `bytes` to a file in a single write, creating the file when it is missing, so that
// several processes (on several machines, on a share) may append to one file without tearing
// each other's lines.
Resultado<void> AcrescentaAoArquivo(const std::filesystem::path& caminho, std::string_view bytes);
// Writes a small file whole and makes it durable (the file and its directory entry) before
// answering; refuses when the name exists.
Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, std::string_view bytes);
// The names of the files (and of anything else) in a directory, without the directory.
Resultado<std::vector<std::u16string>> ListaDiretorio(const std::filesystem::path& diretorio);
// The whole content of a small file.
Resultado<std::string> LeArquivo(const std::filesystem::path& caminho);

struct EstadoArquivo {
  std::uint64_t tamanho = 0;
  // The last modification, in nanoseconds since 1970-01-01 UTC.
  std::int64_t modificado = 0;
};
// Size and modification time of a file; an error for a directory or a missing file.
Resultado<EstadoArquivo> EstadoDoArquivo(const std::filesystem::path& caminho);

// An exclusive lock on a file, held until the object goes or the process dies, whatever way it
// dies. The file is created when missing and removed when the lock is let go, where that can be
// done safely.
class Trava {
 public:
  // The lock when it can be had at once, nothing when someone else holds it, or the error that
  // stops it from being had at all.
  static Resultado<std::optional<Trava>> Tenta(const std::filesystem::path& arquivo);

  Trava(Trava&& outra) noexcept;
  Trava& operator=(Trava&& outra) noexcept;
  Trava(const Trava&) = delete;
  Trava& operator=(const Trava&) = delete;
  ~Trava();

 private:
  Trava(std::intptr_t alca, std::filesystem::path arquivo)
      : alca_(alca), arquivo_(std::move(arquivo)) {}
  std::intptr_t alca_;
  std::filesystem::path arquivo_;
};

// ---- Clock and pause --------------------------------------------------------------------------

struct DataHora {
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
};
DataHora AgoraLocal();
// Blocks the calling thread.
void Pausa(std::chrono::milliseconds duracao);

// ---- Processes --------------------------------------------------------------------------------

struct EntradaProcesso {
  std::uint32_t th32ProcessID = 0;
  // The executable's file name without its directory.
  std::u16string szExeFile;
  // Tells this process apart from a later one that reuses its id (0 where the system needs none).
  std::uint64_t marca = 0;
};

// A list of the system's processes as it stands now, walked entry by entry.
class Instantaneo {
 public:
  static Resultado<Instantaneo> Tira();

  Instantaneo(Instantaneo&& outro) noexcept;
  Instantaneo& operator=(Instantaneo&& outro) noexcept;
  Instantaneo(const Instantaneo&) = delete;
  Instantaneo& operator=(const Instantaneo&) = delete;
  ~Instantaneo();

  bool Primeira(EntradaProcesso& entrada);
  bool Proxima(EntradaProcesso& entrada);

 private:
  explicit Instantaneo(std::intptr_t alca) : alca_(alca) {}
  std::intptr_t alca_;
};

// A process opened with the right to terminate it and to wait for its end.
class Processo {
 public:
  // Nothing when the process has gone or may not be opened.
  static std::optional<Processo> Abre(const EntradaProcesso& entrada);

  Processo(Processo&& outro) noexcept;
  Processo& operator=(Processo&& outro) noexcept;
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;
  ~Processo();

  // Ends the process at once, with exit code 0; does not wait for it to go.
  bool Termina();
  std::uint32_t Id() const { return id_; }
  std::intptr_t Alca() const { return alca_; }

 private:
  Processo(std::intptr_t alca, std::uint32_t id) : alca_(alca), id_(id) {}
  std::intptr_t alca_;
  std::uint32_t id_;
};

// Waits until every process has ended or `limite` has passed; answers the ids of those still there.
std::vector<std::uint32_t> EsperaTermino(std::span<const Processo> processos,
                                         std::chrono::milliseconds limite);

}  // namespace plataforma
