#pragma once

// What the operating system provides to the program, one header per service: text and paths,
// files, processes, the profile file, the program itself, the clock. Each has its POSIX and its
// Windows half (chosen by the build); the layers above call only what these headers declare.
// Nothing here throws: failures come back as Resultado, with the system's own description of what
// went wrong.

#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Perfil.h"
#include "plataforma/Processos.h"
#include "plataforma/Programa.h"
#include "plataforma/Relogio.h"
#include "plataforma/Resultado.h"
#include "plataforma/Texto.h"
#include "plataforma/Trava.h"
