#pragma once

// Going back: which of the server's backups /voltar publishes again, and whether a file given to
// /publicar is one of them. The publication itself is Publicacao's.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "nucleo/comum/Vista.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "plataforma/Resultado.h"

namespace nucleo {

// The backup going back publishes: the newest of a version older than the published one, or of
// `versao` ("2.4.1.0"; empty for any older), chosen under `chave` by what that key signed (a file
// time is anyone's to set). The server's listing is waited for through `vista`, within its
// deadlines; `naoRespondeu` is the text of a server that gives none in time.
Resultado<std::filesystem::path> BackupDaVolta(
    VistaAtualizacao& vista, const std::u16string& nservidor, const std::u16string& F,
    const std::u16string& versao, const std::optional<Assinante>& chave, std::chrono::seconds prazo,
    const std::u16string& naoRespondeu);

// Whether `arquivo` is one of F's backups in the server directory `nservidor`, by its name and its
// place.
bool BackupDoServidor(const std::filesystem::path& arquivo, const std::u16string& F,
                      const std::u16string& nservidor);

}  // namespace nucleo
