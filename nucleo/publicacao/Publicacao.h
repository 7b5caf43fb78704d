#pragma once

// Publishing a version on the server: the file given copied to a name of its own in the server
// directory, read back and checked, then put in place of the published one in one step for the
// workstations, the previous version kept under a backup name, and the digest written beside it.

#include <string>

#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"

namespace nucleo {

// What to publish.
struct Pedido {
  // The file (any name); empty when going back.
  std::u16string origem;
  // Going back: the newest backup on the server of `versao` (empty: of a version older than the
  // one in place) published again.
  bool voltar = false;
  std::u16string versao;
  // Published even when it is no Windows program under a program's name, or older than the one in
  // place.
  bool forcar = false;
  // The private key (PEM) that signs the publication, and for how many days workstations take it
  // (0: with no end); empty: not signed, and a statement left from before is removed.
  std::u16string assinatura;
  int validade = 0;
};

// Publishes what `pedido` names in the server directory of `parametros` under its file name.
// Every closing text begins with "Publicação do F: ". The versions are those of the published
// file after the publication (the new one, or the one kept) and of the new one.
Conclusao Publica(const Parametros& parametros, const Pedido& pedido, VistaAtualizacao& vista);

}  // namespace nucleo
