#pragma once

// The closing text of a publication that was made, from what it did: a pure function of it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "nucleo/servidor/PublicacaoAssinada.h"
#include "plataforma/Versao.h"

namespace nucleo {

struct PublicacaoFeita {
  std::u16string F;
  std::u16string servidor;
  // Nothing was published under the name before; the file published is one of the backups.
  bool primeira = false;
  bool voltando = false;
  std::u16string backup;
  std::optional<plataforma::Versao> nova;
  std::optional<plataforma::Versao> anterior;
  std::optional<Declaracao> assinada;
  // The file replaced was not one this key signed.
  bool semAssinaturaNoServidor = false;
  // How many backups pruning deleted, keeping `backups`.
  std::size_t apagados = 0;
  int backups = 0;
  // A program of many files: how many of its files this publication wrote to the server, of how
  // many it has.
  std::optional<std::pair<std::size_t, std::size_t>> arquivos = {};
};

// "versão 2.5.0.0 publicada (antes: 2.4.1.0) em \\servidor\Sistema, com assinatura (…)." and the
// like, without the "Publicação do F: " that every publication's text begins with.
std::u16string TextoDaPublicacao(const PublicacaoFeita& feita);

// The refusals of a file that may not replace the one in place but on purpose: an unsigned one
// over a publication signed with number `numero`; a version older than the one published.
std::u16string TextoDeSemAssinaturaSobreAssinada(std::uint64_t numero);
std::u16string TextoDeVersaoAnterior(const plataforma::Versao& nova,
                                     const plataforma::Versao& publicada);

}  // namespace nucleo
