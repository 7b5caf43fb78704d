#pragma once

// The running instances of the managed program: finding and ending them, by image name.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/comum/Vista.h"
#include "plataforma/Processos.h"

namespace nucleo {

// True when at least one running process has an image name equal to `sPrograma`, compared
// exactly, letter case included.
bool AchaProcessos(std::u16string_view sPrograma);

// Asks every process with the image name `sPrograma` to end, at once and without waiting. Those it
// may not end are left alone. Answers the processes it asked, so a caller may wait for them.
std::vector<plataforma::Processo> ApagaProcessos(std::u16string_view sPrograma);

// A run's closing of the running program `F`, said through `mostra` with the bar at `posicao` (at
// the next one, from 2, while it ends them), waiting until it has gone; or, for a run that leaves
// it open (`fecha` false), only the look. Whether it was left open.
bool FechaParaAtualizar(VistaAtualizacao& vista, std::u16string_view F, bool fecha, int posicao,
                        const std::function<void(const std::u16string&)>& mostra);

// What a run that left the program `F` open says of it.
std::u16string TextoDeDeixadoAberto(std::u16string_view F);

}  // namespace nucleo
