#pragma once

// The program itself among others: its path, its output streams, the names of the machine and the
// user, starting another program, and the points where the tests may cut it short.

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace plataforma {

// Full path of the running executable, as the system reports it for the running module.
Resultado<std::filesystem::path> CaminhoExecutavel();

// One line, and a line break, on the standard output or the standard error, in UTF-8 (in the
// console's own characters on a Windows console). Nothing happens where there is no such stream,
// as for a Windows program without a console whose caller redirected nothing.
void EscreveNaSaida(std::u16string_view linha);
// Whole lines already in UTF-8, each ending in "\n", as EscreveNaSaida writes them.
void EscreveLinhasNaSaida(std::string_view linhas);
void EscreveNoErro(std::u16string_view linha);

// The names this machine and the user running the program go by.
std::u16string NomeDaMaquina();
// Whether there is a display to show a window on: on Linux, a window system that answers where
// the environment says (a Wayland or X server's socket, or a platform of Qt's own named in
// QT_QPA_PLATFORM); on Windows, always.
bool HaTela();
std::u16string NomeDoUsuario();

// Starts `programa` with `argumentos`, in `diretorio`, and returns without waiting for it. The new
// process inherits no file or handle of this one. A start refused for a moment (the file just
// written still held by a scanner, the system short of resources) is tried again for up to 3 s.
Resultado<void> IniciaPrograma(const std::filesystem::path& programa,
                               std::span<const std::u16string> argumentos,
                               const std::filesystem::path& diretorio);

// What main returns, `codigo`, once the requests a run gave up on have stopped (for up to two
// seconds). Where one is still inside a library after that, the process ends here with `codigo`,
// its output flushed, without the libraries' exit handlers, which would free what that request
// still uses.
int Encerra(int codigo);

// A place in the program where the tests may end it at once, as a power cut would. Only the tests
// set the hook, which runs here (on whatever thread reaches the point): in their own processes, or
// in the test build of the program, which reads from its environment where to end; the program
// that ships sets none and reads nothing for it.
void PontoDeFalha(std::string_view ponto);
void DefineGanchoDeFalha(std::function<void(std::string_view ponto)> gancho);

// How the tests may make a wait off the face's thread fail, as the system may: its thread refused,
// or its work throwing. Each call counts one wait and answers, through the hook the tests set, how
// that one fails; without a hook, none fails.
enum class FalhaNaEspera { Nenhuma, Thread, Excecao };
FalhaNaEspera FalhaPedidaNaEspera();
void DefineGanchoDaEspera(std::function<FalhaNaEspera()> gancho);

}  // namespace plataforma
