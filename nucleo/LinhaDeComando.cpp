#include "LinhaDeComando.h"

#include <optional>

#include "Texto.h"
#include "VersaoDoAtualizador.h"

namespace nucleo {
namespace {

std::u16string Minusculas(std::u16string_view texto) {
  std::u16string minusculas(texto);
  for (char16_t& c : minusculas) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return minusculas;
}

// The option's name without its "/", "-" or "--"; nothing for a word that is no option.
std::optional<std::u16string> NomeDaOpcao(std::u16string_view argumento) {
  if (argumento.starts_with(u"--")) return Minusculas(argumento.substr(2));
  if (argumento.starts_with(u"/") || argumento.starts_with(u"-")) {
    return Minusculas(argumento.substr(1));
  }
  return std::nullopt;
}

// Whether `argumento` is one of the program's options, however written: a path that follows an
// option ("/tmp/frota.html" on Linux) is not.
bool EhOpcao(std::u16string_view argumento) {
  const auto nome = NomeDaOpcao(argumento);
  if (!nome) return false;
  for (const std::u16string_view conhecida : {u"atualizar", u"silencioso", u"executar", u"fechar",
                                              u"?", u"ajuda", u"relatorio", u"publicar"}) {
    if (*nome == conhecida) return true;
  }
  return false;
}

}  // namespace

Resultado<Opcoes> LeOpcoes(std::span<const std::u16string> argumentos) {
  Opcoes opcoes;
  std::u16string silencioso;
  std::u16string executar;
  std::u16string fechar;
  std::u16string relatorio;
  std::u16string publicar;
  bool separador = false;
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const std::u16string& argumento = argumentos[i];
    if (argumento == u"--") {
      opcoes.argumentos.assign(argumentos.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               argumentos.end());
      separador = true;
      break;
    }
    const auto nome = NomeDaOpcao(argumento);
    if (nome == u"atualizar") {
      opcoes.atualizar = true;
    } else if (nome == u"silencioso") {
      opcoes.silencioso = true;
      silencioso = argumento;
    } else if (nome == u"executar") {
      opcoes.executar = true;
      executar = argumento;
    } else if (nome == u"fechar") {
      opcoes.fechar = true;
      fechar = argumento;
    } else if (nome == u"?" || nome == u"ajuda") {
      opcoes.ajuda = true;
    } else if (nome == u"publicar") {
      if (i + 1 >= argumentos.size() || argumentos[i + 1] == u"--" || EhOpcao(argumentos[i + 1])) {
        return Erro{u"A opção " + argumento + u" precisa do arquivo a publicar."};
      }
      opcoes.publicar = true;
      publicar = argumento;
      opcoes.publicado = argumentos[++i];
    } else if (nome == u"relatorio") {
      opcoes.relatorio = true;
      relatorio = argumento;
      // The page's name, when one follows.
      if (i + 1 < argumentos.size() && argumentos[i + 1] != u"--" && !EhOpcao(argumentos[i + 1])) {
        opcoes.pagina = argumentos[++i];
      }
    } else {
      return Erro{u"Opção desconhecida: " + argumento + u". Use /? para ver as opções."};
    }
  }
  if (opcoes.ajuda) return opcoes;
  if (opcoes.relatorio &&
      (opcoes.atualizar || opcoes.publicar || separador || !executar.empty() || !fechar.empty())) {
    return Erro{u"A opção " + relatorio +
                u" não pode ser usada com outras opções além de /silencioso."};
  }
  if (opcoes.relatorio) return opcoes;
  if (opcoes.publicar && (opcoes.atualizar || separador || !executar.empty() || !fechar.empty())) {
    return Erro{u"A opção " + publicar +
                u" não pode ser usada com outras opções além de /silencioso."};
  }
  if (opcoes.publicar) return opcoes;
  if (!opcoes.atualizar && !silencioso.empty()) {
    return Erro{u"A opção " + silencioso + u" só pode ser usada com /atualizar."};
  }
  if (!opcoes.atualizar && !executar.empty()) {
    return Erro{u"A opção " + executar + u" só pode ser usada com /atualizar."};
  }
  if (!opcoes.atualizar && !fechar.empty()) {
    return Erro{u"A opção " + fechar + u" só pode ser usada com /atualizar."};
  }
  if (separador && !opcoes.executar) {
    return Erro{u"Os argumentos depois de -- só podem ser usados com /executar."};
  }
  return opcoes;
}

bool PedeSilencio(std::span<const std::u16string> argumentos) {
  for (const std::u16string& argumento : argumentos) {
    if (argumento == u"--") return false;
    if (NomeDaOpcao(argumento) == u"silencioso") return true;
  }
  return false;
}

std::u16string TextoDeAjuda() {
  constexpr std::string_view kVersao = ATUALIZADOR_VERSAO;
  // Kept as UTF-8, half the size of the wide text it becomes.
  return plataforma::DeUtf8(
      std::string("Atualizador ") + std::string(kVersao) +
      "\n"
      "\n"
      "Uso: Atualizador [/atualizar [/silencioso] [/fechar] [/executar [-- argumentos...]]]\n"
      "     Atualizador /publicar ARQUIVO [/silencioso]\n"
      "     Atualizador /relatorio [ARQUIVO.html]\n"
      "\n"
      "Sem opções, abre a janela.\n"
      "  /atualizar   atualiza o programa com os parâmetros salvos; a janela se fecha\n"
      "               sozinha depois de uma atualização bem-sucedida.\n"
      "  /silencioso  atualiza sem janela nem mensagens; os textos vão para a saída\n"
      "               padrão.\n"
      "  /fechar      fecha o programa que estiver aberto antes de atualizá-lo; sem\n"
      "               ela, um programa aberto continua aberto, e a versão nova vale\n"
      "               a partir da próxima vez que ele for aberto.\n"
      "  /executar    depois da atualização, inicia o programa no diretório local, com\n"
      "               os argumentos que vierem depois de --.\n"
      "  /publicar ARQUIVO\n"
      "               publica ARQUIVO no diretório do servidor, com o nome do arquivo\n"
      "               das configurações: a versão anterior fica guardada num backup, e\n"
      "               o resumo SHA-256 é gravado ao lado.\n"
      "  /relatorio [ARQUIVO.html]\n"
      "               lê o log das estações e grava uma página com a versão de cada\n"
      "               uma (Atualizador.html ao lado do log, se ARQUIVO não for dado).\n"
      "  /?, /ajuda   mostra este texto.\n"
      "As opções podem ser escritas com /, - ou --, em maiúsculas ou minúsculas.\n"
      "\n"
      "Códigos de saída: 0 atualizado ou já atualizado; 1 a atualização falhou e a\n"
      "versão anterior foi mantida; 2 nada foi alterado (parâmetros recusados,\n"
      "servidor ou arquivo não encontrado, outra atualização em andamento, opção\n"
      "desconhecida).");
}

}  // namespace nucleo
