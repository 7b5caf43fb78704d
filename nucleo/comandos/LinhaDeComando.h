#pragma once

// The command line, for login scripts, scheduled tasks and shortcuts. Started without arguments
// the program opens its window, as it always has.

#include <span>
#include <string>
#include <vector>

#include "nucleo/comum/Conclusao.h"
#include "plataforma/Resultado.h"

namespace nucleo {

struct Opcoes {
  // Update at once with the saved parameters.
  bool atualizar = false;
  // With no window and no box: the texts go to the standard output.
  bool silencioso = false;
  // Start the program once it is in place, with `argumentos`.
  bool executar = false;
  // End the running program first, as the window's button does; without it a running program is
  // left running, and the new version is in place for its next start.
  bool fechar = false;
  bool ajuda = false;
  // The updater's own version, "Atualizador 1.0.0".
  bool versao = false;
  // The fleet's report from the shared log, written to `pagina` (empty: beside the log).
  bool relatorio = false;
  std::u16string pagina;
  // Publish this file in the server directory of the settings, under the settings' file name.
  bool publicar = false;
  std::u16string publicado;
  // The server's published version and its backups, listed.
  bool versoes = false;
  // Publish again the newest backup of a version older than the one in place, or the newest
  // backup of `versaoDaVolta` when it is given ("2.4.1.0", or fewer parts).
  bool voltar = false;
  std::u16string versaoDaVolta;
  // Publish even what a publication would refuse: a file that is no Windows program under a
  // program's name, a version older than the one in place.
  bool forcar = false;
  // A new key pair: the private key to `arquivoDaChave`, the public key printed.
  bool chave = false;
  std::u16string arquivoDaChave;
  // A publication signed with the private key in `assinatura`, valid for `validade` days (0: with
  // no end).
  std::u16string assinatura;
  int validade = 0;
  // What follows "--", for the program that /executar starts.
  std::vector<std::u16string> argumentos;
};

// The options of `argumentos` (the program's own name not among them), written "/x", "-x" or
// "--x" in any letter case, or the message that names what was refused.
Resultado<Opcoes> LeOpcoes(std::span<const std::u16string> argumentos);

// True when /silencioso is among the options, however the rest of them reads.
bool PedeSilencio(std::span<const std::u16string> argumentos);

// The usage text of /? and /ajuda.
std::u16string TextoDeAjuda();
// The first line of it: "Atualizador 1.0.0".
std::u16string TextoDaVersaoDoAtualizador();

}  // namespace nucleo
