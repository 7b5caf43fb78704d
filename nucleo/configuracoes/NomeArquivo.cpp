#include "nucleo/configuracoes/NomeArquivo.h"

#include "plataforma/Arquivos.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

bool EhBranco(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::u16string PrimeiraPalavra(std::u16string_view linha) {
  std::size_t i = 0;
  while (i < linha.size() && EhBranco(linha[i])) ++i;
  std::u16string palavra;
  bool entreAspas = false;
  for (; i < linha.size(); ++i) {
    const char16_t c = linha[i];
    if (c == u'"') {
      entreAspas = !entreAspas;
    } else if (EhBranco(c) && !entreAspas) {
      break;
    } else {
      palavra.push_back(c);
    }
  }
  return palavra;
}

std::u16string LeNomeArquivo(std::u16string_view texto) {
  if (!texto.empty() && plataforma::ArquivoExiste(plataforma::CaminhoDeTexto(texto))) {
    return std::u16string(texto);
  }
  return PrimeiraPalavra(texto);
}

Resultado<std::u16string> TextoDoNomeArquivo(std::u16string_view valor) {
  if (valor.empty()) return std::u16string();
  const std::u16string nome = PrimeiraPalavra(valor);
  if (nome.empty() || nome.find_first_of(u"<>\"[]|") != std::u16string::npos) {
    return Erro{u"Invalid file name - " + std::u16string(valor)};
  }
  std::u16string texto(valor);
  if (texto.find(u' ') != std::u16string::npos && texto.front() != u'"') {
    texto = u"\"" + texto + u"\"";
  }
  return texto;
}

std::u16string ParteNome(std::u16string_view caminho) {
  const auto corte = caminho.find_last_of(u"\\/:");
  return std::u16string(corte == std::u16string_view::npos ? caminho : caminho.substr(corte + 1));
}

std::u16string InicioEscolhaDiretorio(std::u16string_view texto, std::u16string_view anterior) {
  if (!texto.empty() && plataforma::DiretorioExiste(plataforma::CaminhoDeTexto(texto))) {
    return std::u16string(texto);
  }
  if (texto.empty() && !anterior.empty()) return std::u16string(anterior);
  return plataforma::TextoDeCaminho(plataforma::RaizAtual());
}

std::u16string TextoDaCaixaDeErro(std::u16string_view mensagem) {
  std::u16string texto(mensagem);
  if (!texto.empty() && texto.back() > u'.') texto.push_back(u'.');
  return texto;
}

bool NomeDePrograma(std::u16string_view nome) {
  if (nome.size() < 4) return false;
  std::u16string fim(nome.substr(nome.size() - 4));
  for (char16_t& c : fim) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  return fim == u".exe" || fim == u".dll";
}

}  // namespace nucleo
