/*
 * Puts the closing sentence together from optional pieces: first what was published and where,
 * then the files sent, the signature and the backups deleted. The refusals are complete texts of
 * their own. Nothing here reads or writes anything but its arguments and result.
 */
#include "nucleo/publicacao/TextoDaPublicacao.h"

#include "nucleo/comum/Textos.h"

namespace nucleo {

std::u16string TextoDaPublicacao(const PublicacaoFeita& feita) {
  const auto antes = [&] {
    return feita.anterior ? u" (antes: " + plataforma::TextoDaVersao(*feita.anterior) + u")"
                          : std::u16string();
  };
  std::u16string texto;
  // A first publication is tested first and never mentions a previous version, even if one is
  // given.
  if (feita.primeira) {
    texto = u"primeira publicação do " + feita.F + u" em " + feita.servidor +
            (feita.nova ? u": versão " + plataforma::TextoDaVersao(*feita.nova) : u"");
  } else if (feita.voltando) {
    texto = (feita.nova ? u"de volta à versão " + plataforma::TextoDaVersao(*feita.nova)
                        : u"de volta ao backup " + feita.backup) +
            antes() + u" em " + feita.servidor;
  } else {
    texto = (feita.nova ? u"versão " + plataforma::TextoDaVersao(*feita.nova) + u" publicada"
                        : u"nova cópia publicada") +
            antes() + u" em " + feita.servidor;
  }
  if (feita.arquivos) {
    // The plural follows the total, not the number sent: 1 of 40 gives "1 de 40 arquivos
    // enviados", and 1 of 1 gives "1 de 1 arquivo enviado".
    const auto [enviados, todos] = *feita.arquivos;
    texto += u"; " + Numero(enviados) + u" de " + Numero(todos) +
             (todos == 1 ? u" arquivo enviado" : u" arquivos enviados");
  }
  if (feita.assinada) texto += u", com " + TextoDaAssinatura(*feita.assinada);
  if (feita.semAssinaturaNoServidor) {
    texto += u" (o " + feita.F + u" no servidor não tinha a assinatura desta chave)";
  }
  // What pruning deleted is said: it may have been the only copy of a version.
  if (feita.apagados > 0) {
    texto +=
        u"; " + Numero(feita.apagados) +
        (feita.apagados == 1 ? u" backup mais antigo apagado" : u" backups mais antigos apagados") +
        u" do servidor (Backups=" + Numero(static_cast<std::uint64_t>(feita.backups)) + u")";
  }
  // The full stop is added once, here, so no piece above may end with one.
  return texto + u".";
}

std::u16string TextoDeSemAssinaturaSobreAssinada(std::uint64_t numero) {
  return u"a publicação em vigor é assinada (número " + Numero(numero) +
         u"); publique com /assinar CHAVE, ou use /forcar para publicar sem assinatura (as "
         u"estações com Chave= vão recusá-la). Nada foi feito.";
}

std::u16string TextoDeVersaoAnterior(const plataforma::Versao& nova,
                                     const plataforma::Versao& publicada) {
  return u"a versão " + plataforma::TextoDaVersao(nova) + u" é anterior à publicada (" +
         plataforma::TextoDaVersao(publicada) +
         u"); para voltar a ela use /voltar. Nada foi feito.";
}

}  // namespace nucleo
