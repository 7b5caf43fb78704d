#pragma once

// What /publicar and /voltar ask for.

#include <string>

namespace nucleo {

// What to publish.
struct Pedido {
  // The file (any name), or a directory: the whole program, its main file at its top; empty when
  // going back.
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

}  // namespace nucleo
