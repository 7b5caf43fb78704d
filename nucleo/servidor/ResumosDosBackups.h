#pragma once

// The digests of a program's backups on the server, kept beside it: the one file that says, for
// each backup a publication kept, the digest that was published for it.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nucleo {

// The file beside the published program that keeps, for each of its backups on the server, the
// digest that was published for it: sha256sum's lines ("<digest>  <backup name>"), so that
// `sha256sum -c` checks them too.
std::u16string NomeResumosDosBackups(std::u16string_view arquivo);
// The lines of such a file as (backup name, digest), the digests in lowercase; lines that are not
// a digest and a name are passed over.
std::vector<std::pair<std::u16string, std::string>> LeResumosDosBackups(std::string_view texto);
// The same, read from the file `caminho` (none when there is no such file or it cannot be read).
std::vector<std::pair<std::u16string, std::string>> LeArquivoDeResumosDosBackups(
    const std::filesystem::path& caminho);
std::string TextoDosResumosDosBackups(
    const std::vector<std::pair<std::u16string, std::string>>& resumos);

}  // namespace nucleo
