/*
 * Holds the signing key for one publication and uses it both to recognise what that key signed
 * before and to sign the new statement. LeChave has to succeed first: the other methods
 * dereference the stored key without testing for it. A statement that DestaChave does not return
 * counts as not signed, not as an error.
 */
#include "nucleo/publicacao/AssinaturaDaPublicacao.h"

#include <utility>

#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/ComPrazo.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"

namespace nucleo {

AssinaturaDaPublicacao::AssinaturaDaPublicacao(std::u16string F, std::u16string nservidor,
                                               std::chrono::seconds prazo,
                                               DiretorioDePublicacao& destino,
                                               VistaAtualizacao& vista)
    : F_(std::move(F)),
      nservidor_(std::move(nservidor)),
      prazo_(prazo),
      destino_(destino),
      vista_(vista) {}

std::optional<std::u16string> AssinaturaDaPublicacao::LeChave(const std::u16string& arquivo) {
  // Never in the server directory, where whoever writes the share reads it.
  if (const auto dentro = destino_.Contem(plataforma::CaminhoDeTexto(arquivo)); dentro && *dentro) {
    return u"a chave " + arquivo +
           u" está no diretório do servidor, onde quem grava o compartilhamento pode lê-la; "
           u"guarde-a fora dele, só na máquina do administrador. Nada foi feito.";
  }
  auto assinante = Aguarda(vista_, [&] { return Assinante::Le(arquivo); });
  if (!assinante) return assinante.erro().descricao;
  // Set only after a successful read, so a refusal leaves Chave() as it was.
  assinante_ = std::move(assinante).valor();
  return std::nullopt;
}

bool AssinaturaDaPublicacao::BackupAssinado(const std::u16string& nome, const std::string& resumo,
                                            std::uint64_t tamanho) {
  const auto minha = assinante_->DestaChave(destino_.DeclaracaoDoBackup(nome));
  // A statement this key really signed still fails here if it was made for another file name or
  // other bytes, such as one copied from a different backup.
  return minha && minha->arquivo == F_ && minha->sha256 == resumo && minha->tamanho == tamanho;
}

bool AssinaturaDaPublicacao::PublicadoAssinado() {
  const auto minha = assinante_->DestaChave(destino_.DeclaracaoPublicada());
  // Tested before the digest, so the published file is not read over the network for nothing.
  if (!minha || minha->arquivo != F_) return false;
  const auto arquivo = CaminhoEm(nservidor_, F_);
  const auto resumo = AguardaComPrazo(
      vista_, [arquivo](Andamento&) { return plataforma::Sha256DoArquivo(arquivo); }, prazo_);
  // The outer result is empty when the time limit passes and the inner one carries a read error;
  // both answer false, like a differing digest.
  return resumo && *resumo && resumo->valor() == minha->sha256;
}

Resultado<std::string> AssinaturaDaPublicacao::Assina(Declaracao d,
                                                      const std::optional<std::string>& anterior,
                                                      int validade) {
  auto texto = assinante_->Assina(d, anterior, validade);
  // Moved only after signing has used it; a failed signature leaves Assinada() unchanged.
  if (texto) assinada_ = std::move(d);
  return texto;
}

}  // namespace nucleo
