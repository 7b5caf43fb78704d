#pragma once

// The signing of one publication (/assinar) in the server directory it publishes to: the key, read
// before anything is touched and never from that directory; what of the server's bytes that key
// signed before (going back signs only those, and a writer's file in place never counts for it);
// and the new statement, kept for the closing text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "nucleo/comum/Vista.h"
#include "nucleo/servidor/DiretorioDePublicacao.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "plataforma/Resultado.h"

namespace nucleo {

class AssinaturaDaPublicacao {
 public:
  AssinaturaDaPublicacao(std::u16string F, std::u16string nservidor, std::chrono::seconds prazo,
                         DiretorioDePublicacao& destino, VistaAtualizacao& vista);

  // Reads the key in the file `arquivo`; the refusal's text (lowercase, as a publication's texts
  // go on) of one in the server directory, or that cannot be read.
  std::optional<std::u16string> LeChave(const std::u16string& arquivo);
  // The key read; nothing without /assinar.
  const std::optional<Assinante>& Chave() const { return assinante_; }

  // Whether the statement kept beside the backup `nome` is this key's, for this file, and names
  // these bytes.
  bool BackupAssinado(const std::u16string& nome, const std::string& resumo, std::uint64_t tamanho);
  // Whether the file published is the one the statement in place says, and that statement is this
  // key's.
  bool PublicadoAssinado();
  // The statement `d` signed, numbered after `anterior` (the statement in place), valid for
  // `validade` days (0: no end); once signed, Assinada says it.
  Resultado<std::string> Assina(Declaracao d, const std::optional<std::string>& anterior,
                                int validade);
  const std::optional<Declaracao>& Assinada() const { return assinada_; }

 private:
  const std::u16string F_;
  const std::u16string nservidor_;
  const std::chrono::seconds prazo_;
  DiretorioDePublicacao& destino_;
  VistaAtualizacao& vista_;
  std::optional<Assinante> assinante_;
  std::optional<Declaracao> assinada_;
};

}  // namespace nucleo
