#pragma once

// The switch of a program of many files in its local directory, from one whole version to the
// next, once every new file is copied beside the one it replaces (under its name with
// ".atualizador-novo") and checked. First the new version's record reaches the disk under a name
// of its own ("F.manifesto.novo"), then the journal "F.troca": the run's backup directory
// ("narq_DDMMYYYY HHMMSS", which mirrors the program's tree) and every path the switch touches.
// Then each file that changes or goes
// is moved into the backup directory, and each new file takes its name. The record taking its
// name ("F.manifesto") is the step that makes the new version the one in place; the journal goes
// last. A run cut at any point is repaired from the journal to one whole version: before that step
// the previous one, every file back under its name; after it the new one. Files the switch does not
// name (the user's data, the settings, the log, the backups) are never touched.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/Relogio.h"
#include "plataforma/Resultado.h"

namespace nucleo {

// What the switch does to one path of the program (UTF-8, its parts separated by "/").
struct Mudanca {
  enum class Tipo {
    // A file that changes: the one in place goes to the backup, the new one takes its name.
    Muda,
    // A file the previous version did not have.
    Novo,
    // A file the new version no longer has: it goes to the backup.
    Sai,
  };
  Tipo tipo = Tipo::Muda;
  std::string caminho;
};

// Makes every directory above `arquivo` (under `raiz`) that `raiz` does not have yet.
Resultado<void> CriaPais(const std::filesystem::path& raiz, const std::filesystem::path& arquivo);
// Where the new copy of `caminho` waits in `local` for the switch.
std::filesystem::path Preparado(const std::filesystem::path& local, const std::string& caminho);
// The journal and the records of the program whose main file is `arquivo`.
std::u16string NomeDaTroca(std::u16string_view arquivo);
std::u16string NomeDoRegistroNovo(std::u16string_view arquivo);
std::u16string NomeDoRegistroInstalado(std::u16string_view arquivo);
// The name of the backup directory of a run of `arquivo` at `quando`.
std::u16string NomeDoBackupDeDiretorio(std::u16string_view arquivo,
                                       const plataforma::DataHora& quando, int vez = 1);

// Makes the switch in `local` for the program whose main file is `F`: `registro` becomes its
// record of what is installed. Answers the backup directory (under `local`). A failure puts the
// previous version back whole before it answers; where even that fails, the journal stays for the
// next run's repair.
Resultado<std::filesystem::path> TrocaArquivos(const std::filesystem::path& local,
                                               const std::u16string& F,
                                               const std::vector<Mudanca>& mudancas,
                                               const std::string& registro,
                                               const plataforma::DataHora& agora);

// What the repair of a switch cut short did.
struct ReparoDaTroca {
  // The previous version put back (false: the switch had already made the new one the one in
  // place, and only its journal was left).
  bool voltou = false;
  // The backup directory the journal names.
  std::filesystem::path backup;
};
// Repairs what a switch cut short left in `local`: nothing when there is no journal; the error
// when the journal cannot be read or a file cannot be put back (the journal then stays).
std::optional<Resultado<ReparoDaTroca>> ReparaTroca(const std::filesystem::path& local,
                                                    const std::u16string& F);

}  // namespace nucleo
