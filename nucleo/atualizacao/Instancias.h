#pragma once

// The running instances of the managed program: finding and ending them, by image name.

#include <string_view>
#include <vector>

#include "plataforma/Processos.h"

namespace nucleo {

// True when at least one running process has an image name equal to `sPrograma`, compared
// exactly, letter case included.
bool AchaProcessos(std::u16string_view sPrograma);

// Asks every process with the image name `sPrograma` to end, at once and without waiting. Those it
// may not end are left alone. Answers the processes it asked, so a caller may wait for them.
std::vector<plataforma::Processo> ApagaProcessos(std::u16string_view sPrograma);

}  // namespace nucleo
