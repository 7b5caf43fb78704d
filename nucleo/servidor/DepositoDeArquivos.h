#pragma once

// Where the files of a program of many files stand on the server: the directory "F.arquivos"
// beside the manifests, one file per content, named by its SHA-256 (64 lowercase hex digits). A
// file there is written once, under a name of its own, flushed and read back before it takes its
// name, and never written again: a workstation that is reading it never sees it change. Checked by
// hand with
//   cd F.arquivos && for f in *; do echo "$f  $f"; done | sha256sum -c --quiet
// Every call has the server's deadline; nothing answered means the server stopped answering.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "nucleo/comum/Vista.h"
#include "plataforma/Resultado.h"

namespace nucleo {

// The directory of the files of the program whose main file is `arquivo`.
std::u16string NomeDoDeposito(std::u16string_view arquivo);
// Whether `nome` is a content's name in the directory (anything else there is never touched).
bool NomeDeConteudo(std::u16string_view nome);

class DepositoDeArquivos {
 public:
  DepositoDeArquivos(const std::u16string& nservidor, const std::u16string& F,
                     std::chrono::seconds prazo, VistaAtualizacao& vista);

  // The directory, made when it is not there.
  std::optional<Resultado<void>> Prepara();
  // Whether the content `sha256` of `tamanho` bytes is there already (by its name and size).
  std::optional<bool> Tem(const std::string& sha256, std::uint64_t tamanho);
  // `origem`, whose SHA-256 is `sha256`, copied in under a name of its own, read back and given its
  // name. `copiando` is the status line of the copy.
  std::optional<Resultado<void>> Envia(const std::filesystem::path& origem,
                                       const std::string& sha256, const std::u16string& copiando);
  // Deletes every content not in `vivos`; how many it deleted.
  std::size_t Poda(const std::set<std::string>& vivos);
  // Where the content `sha256` stands.
  std::filesystem::path Caminho(const std::string& sha256) const;

 private:
  VistaAtualizacao& vista_;
  const std::u16string F_;
  const std::chrono::seconds prazo_;
  const std::filesystem::path diretorio_;
};

}  // namespace nucleo
