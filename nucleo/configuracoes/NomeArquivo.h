#pragma once

// The rules of the two parameter fields, shared by every window that shows them.

#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace nucleo {

// The first word of `linha` read as a command line: blanks separate words, and a run between
// double quotes belongs to one word and loses its quotes.
std::u16string PrimeiraPalavra(std::u16string_view linha);

// The file name a file field holds: its text when that names an existing file (a relative name is
// looked up in the working directory), otherwise the first word of the text.
std::u16string LeNomeArquivo(std::u16string_view texto);

// The text a file field takes when its file name is set to `valor`, or the error
// "Invalid file name - <valor>" for a name no file can have.
Resultado<std::u16string> TextoDoNomeArquivo(std::u16string_view valor);

// Everything after the last "\", "/" or ":": the name part of a path on either system.
std::u16string ParteNome(std::u16string_view caminho);

// Where a directory field's chooser opens: at the field's text when it names an existing
// directory, else (for an empty field) at the directory accepted last time, else at the root.
std::u16string InicioEscolhaDiretorio(std::u16string_view texto, std::u16string_view anterior);

// The text of the application's error box for an error with `mensagem`.
std::u16string TextoDaCaixaDeErro(std::u16string_view mensagem);

// Whether the name is a Windows program's, or a library's: what the workstations run.
bool NomeDePrograma(std::u16string_view nome);

}  // namespace nucleo
