#pragma once

// Files: what the run asks of them, and the small durable files the program keeps beside the one
// it updates (its records of a run in progress and of what was installed).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/Alca.h"
#include "plataforma/Resultado.h"

namespace plataforma {

// True only for an existing file, never for a directory.
bool ArquivoExiste(const std::filesystem::path& caminho);
bool DiretorioExiste(const std::filesystem::path& caminho);
// Whether the two paths name one and the same file or directory (its device and number, however
// each is written); false when either cannot be looked at.
bool MesmoLugar(const std::filesystem::path& a, const std::filesystem::path& b);

// Renames a file; refuses when `destino` already exists. A crash leaves either name, never both
// or neither. On POSIX the directory is then flushed to the disk (a failure of that flush is not
// reported: the rename has happened); on Windows the file system's journal keeps the rename and
// writes it out within seconds, as for every other change to the directory. A file that is held
// for a moment (on Windows a handle outlives its process briefly, and scanners hold new files) is
// tried again for about five seconds.
Resultado<void> RenomeiaArquivo(const std::filesystem::path& origem,
                                const std::filesystem::path& destino);
// Puts `novo` in the place of `atual` in one step for whoever reads that name (it never finds the
// name missing), and keeps what `atual` held under `anterior` (which must not exist, unless a try
// of this same call that failed in use by others left it). Where there is no `atual` yet, `novo`
// just takes the name. A hard link to the previous file (a copy where the file system has no
// links, as an SMB mount), then a rename over it. A try that readers hold back (EmUsoPorOutros)
// keeps that copy under `anterior` for the next one; whoever stops trying removes it. A copy is
// told to `vivo` as it goes, several times a second on a share that answers slowly; it answers
// false to stop it (nothing of the copy is then left).
Resultado<void> SubstituiGuardando(const std::filesystem::path& novo,
                                   const std::filesystem::path& atual,
                                   const std::filesystem::path& anterior,
                                   const std::function<bool()>& vivo = {});
// Whether the error is a file held by other processes (copying it), which may let go soon.
bool EmUsoPorOutros(const Erro& erro);
// Makes the directory `caminho` (its parent must exist); a directory already there is no error.
Resultado<void> CriaDiretorio(const std::filesystem::path& caminho);
// Deletes a file, a read-only one too (on Windows the attribute would stop it).
Resultado<void> ApagaArquivo(const std::filesystem::path& caminho);

struct EstadoArquivo {
  std::uint64_t tamanho = 0;
  // The last modification, in nanoseconds since 1970-01-01 UTC.
  std::int64_t modificado = 0;
};

// Forces what was written to a file out to the disk.
Resultado<void> DescarregaArquivo(const std::filesystem::path& caminho);

// The size of a file that can be opened for reading; an error for a directory.
Resultado<std::uint64_t> TamanhoArquivo(const std::filesystem::path& caminho);
// Size and modification time of a file; an error for a directory or a missing file.
Resultado<EstadoArquivo> EstadoDoArquivo(const std::filesystem::path& caminho);

// Sets a file's last modification to `modificado` (nanoseconds since 1970-01-01 UTC, kept to what
// the file system keeps).
Resultado<void> PoeModificacao(const std::filesystem::path& caminho, std::int64_t modificado);

// The names of the files (and of anything else) in a directory, without the directory.
Resultado<std::vector<std::u16string>> ListaDiretorio(const std::filesystem::path& diretorio);
// The whole content of a small file.
Resultado<std::string> LeArquivo(const std::filesystem::path& caminho);
// A file opened once for reading and read by position: several threads may read it at once, and
// every read is of the file that was opened, whatever takes its name meanwhile (a log rotated).
class ArquivoLido {
 public:
  explicit ArquivoLido(const std::filesystem::path& caminho);
  bool Aberto() const { return alca_.Valida(); }
  // Reads from byte `desde` up to `ate` (or the file's end), a piece at a time into `bloco`,
  // handing `pedaco` each in order until it answers false. Answers where the reading stopped.
  Resultado<std::uint64_t> Le(std::uint64_t desde, std::uint64_t ate, std::span<char> bloco,
                              const std::function<bool(std::string_view pedaco)>& pedaco) const;

 private:
  Alca alca_;
};
// At most the first `limite` bytes of a file, or nothing when there is no file of that name (an
// error for a directory, or one that cannot be read).
Resultado<std::optional<std::string>> LeInicioSeExiste(const std::filesystem::path& caminho,
                                                       std::size_t limite);
// Writes a small file whole and makes it durable (the file and its directory entry) before
// answering; refuses when the name exists.
Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, std::string_view bytes);
// What writes a file as it is made: hands `escreve` each piece in order, and stops (answering
// false) at the first that `escreve` could not write.
using Escritor = std::function<bool(const std::function<bool(std::string_view)>& escreve)>;
// The same, with the content written piece by piece as `escritor` makes it; a failure leaves no
// file.
Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, const Escritor& escritor);
// The same for a secret: the new file can be read and written by its owner alone from the moment
// it exists (mode 0600; on Windows, a security descriptor that grants the current user only).
Resultado<void> CriaArquivoPrivado(const std::filesystem::path& caminho, std::string_view bytes);
// Replaces a file whole at once, creating it when missing: `bytes` go to a new file beside it
// ("<name>.novo"), made durable, which then takes the name. A reader finds the old content or the
// new, never a part; a failure leaves the old one.
Resultado<void> SubstituiArquivo(const std::filesystem::path& caminho, std::string_view bytes);
// The same, with the content written piece by piece as `escritor` makes it, never held whole.
// `duravel` false: the new content is not waited onto the disk (a file made again at will, as the
// report's page), and after a crash the name may hold either; a reader still finds one whole.
Resultado<void> SubstituiArquivo(const std::filesystem::path& caminho, const Escritor& escritor,
                                 bool duravel = true);

}  // namespace plataforma
