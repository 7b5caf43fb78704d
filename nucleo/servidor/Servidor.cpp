/*
 * Chooses the kind of server from the scheme its address begins with, and bounds the deadline.
 */
#include "nucleo/servidor/Servidor.h"

#include <algorithm>
#include <utility>

namespace nucleo {

// Zero or a negative setting becomes 1 second.
int PrazoDe(const Parametros& parametros) { return std::clamp(parametros.Prazo, 1, kPrazoMaximo); }

std::unique_ptr<Servidor> AbreServidor(const Parametros& parametros, VistaAtualizacao& vista,
                                       RegistroDaAssinada registro) {
  if (EhEnderecoDaWeb(parametros.Servidor)) {
    return AbreServidorNaWeb(parametros, vista, std::move(registro));
  }
  return AbreServidorEmDiretorio(parametros, vista, std::move(registro));
}

namespace {

// Whether `servidor` begins with `esquema` (lowercase), in any letter case, and goes on after it.
bool ComecaCom(std::u16string_view servidor, std::u16string_view esquema) {
  if (servidor.size() <= esquema.size()) return false;
  for (std::size_t i = 0; i < esquema.size(); ++i) {
    char16_t c = servidor[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != esquema[i]) return false;
  }
  return true;
}

}  // namespace

bool EhEnderecoDaWeb(std::u16string_view servidor) {
  return ComecaCom(servidor, u"http://") || ComecaCom(servidor, u"https://");
}

bool EhHttpSemTls(std::u16string_view servidor) { return ComecaCom(servidor, u"http://"); }

}  // namespace nucleo
