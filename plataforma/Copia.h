#pragma once

// The copy of a file, as the update run makes it from the server: told of its progress, stopped
// when asked, kept whole or not kept at all, and telling the state of the file it read.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "plataforma/Arquivos.h"
#include "plataforma/Resultado.h"

namespace plataforma {

// Told, several times a second while bytes arrive, how many of how many have been copied; it
// answers false to stop the copy. It may be called from the thread that copies or from one that
// watches it, and must not call back into the copy.
using ProgressoCopia = std::function<bool(std::uint64_t copiados, std::uint64_t total)>;
// Copies a file; refuses when `destino` already exists. The copy keeps the source's modification
// time; on POSIX it gets the rights of PoeComoPrograma, on Windows the source's attributes without
// the read-only one. On success it has reached the disk, its directory
// entry included on POSIX; on failure (a copy stopped by its progress among them) nothing of it is
// left under `destino`, and a file that another copy has since made under that name is never
// touched (on Windows a stopped copy leaves its removal to the system's copy).
// `lida`, when given, gets the size and time of the file the copy read, as they stood when it was
// opened and as they stand once it is read: through that file, not its name (a file renamed over
// the source meanwhile is not it; a mount that tells a file's state only by its name tells the
// name's).
struct OrigemLida {
  EstadoArquivo aoAbrir;
  EstadoArquivo aoFim;
};
// What a copy from a server may not do: read past `maximo` bytes (what was published), or read
// through a link. The source must always be a regular file.
struct LimiteDaCopia {
  std::uint64_t maximo = UINT64_MAX;
  bool semLigacao = false;
};
Resultado<void> CopiaArquivo(const std::filesystem::path& origem,
                             const std::filesystem::path& destino,
                             const ProgressoCopia& progresso = {}, OrigemLida* lida = nullptr,
                             const LimiteDaCopia& limite = {});
// The errors of a source that the copy refuses: more bytes than its limit, not a regular file, a
// link.
Erro PassaDoLimite(std::uint64_t maximo);
// Whether `caminho` is a regular file itself, not a link, a directory, a device or a pipe: the
// error that says which it is otherwise.
Resultado<void> ArquivoComum(const std::filesystem::path& caminho);
Erro NaoEhArquivoComum();
Erro EhLigacao();

// How many bytes this user may still write on the file system of `diretorio`: the room for a copy.
Resultado<std::uint64_t> EspacoLivre(const std::filesystem::path& diretorio);

// Lets a copy made by other means than CopiaArquivo (a download) be run as a program. On POSIX a
// program installed takes the workstation's rights, never the server's: read and execute where the
// process's umask lets them, written by its owner only, no set-user-id, set-group-id or sticky bit
// (0755 under the usual umask). On Windows there is nothing to do.
Resultado<void> PoeComoPrograma(const std::filesystem::path& caminho);

}  // namespace plataforma
