#pragma once

// Which system the tests run on, for the few cases where the systems honestly differ.

bool EmWindows();
// Windows as Wine provides it.
bool EmWine();

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The arguments that Windows' own CommandLineToArgvW reads from `linha`, program name first;
// nothing where that function is not to be had.
std::optional<std::vector<std::u16string>> ArgumentosDoWindows(std::u16string_view linha);

// The user whom the cases of an ordinary user's rights run the program as: "nobody" when the tests
// run as root on POSIX; nothing otherwise (the tests' own user, which under Wine the wrapper made
// an ordinary one).
std::optional<unsigned> UsuarioComum();
// Gives `caminho`, and what it holds when it is a directory, to that user.
void EntregaAoUsuario(const std::filesystem::path& caminho);

// The machine's and the user's names as the system tells them apart from the program's own calls
// (uname and the password database; under Wine, the environment Windows gives every process).
std::string MaquinaDoSistema();
std::string UsuarioDoSistema();

// Holds the lock that the program takes to append to the log `log`, as another workstation or a
// writer of the share would, for as long as the answer lives; nothing where it cannot be had.
std::shared_ptr<void> SeguraTravaDoLog(const std::filesystem::path& log);
