/*
 * Turns the words of the command line into an Opcoes, or into an Erro with a text for the user.
 * LeOpcoes walks the words once, setting a flag for each option and keeping most options as typed,
 * then judges the combination from what it kept. NomeDaOpcao is shared so that "/", "-", "--" and
 * capitals are read alike wherever a word is looked at. PedeSilencio makes a scan of its own and
 * does not need the line to be valid. The help text repeats in words the rules LeOpcoes enforces,
 * so the two change together.
 */
#include "LinhaDeComando.h"

#include <optional>
#include <utility>

#include "Texto.h"
#include "Versao.h"
#include "VersaoDoAtualizador.h"

namespace nucleo {
namespace {

// Lowers A to Z and leaves other letters, accented ones included, as they are. One unit in gives
// one unit out: LeOpcoes counts on the equal length to find a value in the original word.
std::u16string Minusculas(std::u16string_view texto) {
  std::u16string minusculas(texto);
  for (char16_t& c : minusculas) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return minusculas;
}

// The option's name without its "/", "-" or "--"; nothing for a word that is no option.
std::optional<std::u16string> NomeDaOpcao(std::u16string_view argumento) {
  // Tested before the single "-", which "--atualizar" also starts with: the other order would give
  // the name "-atualizar". A bare "--" yields an empty name, not nothing, so LeOpcoes and
  // PedeSilencio test for it apart.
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
  // Cut at the "=" so that "--publicar=x" counts as an option too; without one, find gives npos
  // and the whole name stays.
  const std::u16string_view antes = std::u16string_view(*nome).substr(0, nome->find(u'='));
  // Has to hold each name LeOpcoes knows. One left out would be swallowed as the value of a
  // /publicar, /voltar or /relatorio before it: "/publicar /forcar" is refused for lack of a file
  // because forcar is listed here.
  for (const std::u16string_view conhecida :
       {u"atualizar", u"silencioso", u"executar", u"fechar", u"?", u"ajuda", u"help", u"h",
        u"version", u"relatorio", u"publicar", u"versoes", u"voltar", u"forcar"}) {
    if (antes == conhecida) return true;
  }
  return false;
}

}  // namespace

// Words are refused as they are met, combinations after the loop. A word without an option mark
// has no name and ends as an unknown option, unless the option before it took it as its value.
Resultado<Opcoes> LeOpcoes(std::span<const std::u16string> argumentos) {
  Opcoes opcoes;
  // These strings hold the option as typed, for the error texts, and double as flags: an option
  // has at least its mark, so empty means it was not given.
  std::u16string silencioso;
  std::u16string executar;
  std::u16string fechar;
  std::u16string relatorio;
  std::u16string publicar;
  std::u16string versoes;
  std::u16string voltar;
  std::u16string forcar;
  bool separador = false;
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const std::u16string& argumento = argumentos[i];
    // What follows belongs to the program to start and is copied unread, even if it looks like an
    // option. separador remembers the "--" itself, which needs /executar even when nothing comes
    // after it.
    if (argumento == u"--") {
      opcoes.argumentos.assign(argumentos.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               argumentos.end());
      separador = true;
      break;
    }
    auto nome = NomeDaOpcao(argumento);
    // "--opção=valor", as Linux programs take it, for the options that take a value.
    std::optional<std::u16string> valor;
    if (nome && nome->find(u'=') != std::u16string::npos) {
      // Measured on the lowered name, then cut from the end of the original: for
      // "--Publicar=App.exe" the value has 7 units, so the last 7 of the argument are taken. The
      // first "=" splits; later ones stay in the value.
      valor = nome->substr(nome->find(u'=') + 1);
      // The value as it was written, not in small letters.
      valor = argumento.substr(argumento.size() - valor->size());
      nome->resize(nome->find(u'='));
      // The other options refuse a value, even an empty one: "/atualizar=" is an unknown option.
      if (*nome != u"publicar" && *nome != u"relatorio" && *nome != u"voltar") {
        return Erro{u"Opção desconhecida: " + argumento + u". Use /? para ver as opções."};
      }
    }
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
    } else if (nome == u"?" || nome == u"ajuda" || nome == u"help" || nome == u"h") {
      opcoes.ajuda = true;
    } else if (nome == u"version") {
      opcoes.versao = true;
    } else if (nome == u"publicar") {
      // The next word is the file unless it is "--" or a known option. A file named like an
      // option, such as "-h", needs the "=" form.
      const bool segue =
          i + 1 < argumentos.size() && argumentos[i + 1] != u"--" && !EhOpcao(argumentos[i + 1]);
      if (valor ? valor->empty() : !segue) {
        return Erro{u"A opção " + argumento + u" precisa do arquivo a publicar."};
      }
      opcoes.publicar = true;
      publicar = argumento;
      // ++i steps over the word taken, which the loop would otherwise read as an option.
      opcoes.publicado = valor ? *valor : argumentos[++i];
    } else if (nome == u"versoes") {
      opcoes.versoes = true;
      versoes = argumento;
    } else if (nome == u"voltar") {
      opcoes.voltar = true;
      voltar = argumento;
      // The version to go back to, when one follows.
      if (valor) {
        opcoes.versaoDaVolta = *valor;
      } else if (i + 1 < argumentos.size() && argumentos[i + 1] != u"--" &&
                 !EhOpcao(argumentos[i + 1])) {
        opcoes.versaoDaVolta = argumentos[++i];
      }
      // An empty value after "=" is put to LeVersao too, instead of being taken for a /voltar
      // without a version.
      if ((valor || !opcoes.versaoDaVolta.empty()) && !plataforma::LeVersao(opcoes.versaoDaVolta)) {
        return Erro{u"A versão de " + argumento + u" se escreve como 2.4.1.0: " +
                    opcoes.versaoDaVolta + u"."};
      }
    } else if (nome == u"forcar") {
      opcoes.forcar = true;
      forcar = argumento;
    } else if (nome == u"relatorio") {
      opcoes.relatorio = true;
      relatorio = argumento;
      // The page's name, when one follows.
      if (valor) {
        opcoes.pagina = *valor;
      } else if (i + 1 < argumentos.size() && argumentos[i + 1] != u"--" &&
                 !EhOpcao(argumentos[i + 1])) {
        opcoes.pagina = argumentos[++i];
      }
    } else {
      return Erro{u"Opção desconhecida: " + argumento + u". Use /? para ver as opções."};
    }
  }
  // Help and version win over the combination checks below, not over a word refused in the loop:
  // "/ajuda /xyz" is still an error.
  if (opcoes.ajuda || opcoes.versao) return opcoes;
  // The administrator's commands, one at a time: each takes /silencioso, and a publication
  // /forcar too.
  const bool outras = opcoes.atualizar || separador || !executar.empty() || !fechar.empty();
  // The first command present, in this order, names the error: with "/publicar a.exe /versoes"
  // comandos is 2 and the text speaks of /versoes. The bool marks the commands that publish and so
  // accept /forcar.
  for (const auto& [comando, publica] : {std::pair(&relatorio, false), std::pair(&versoes, false),
                                         std::pair(&publicar, true), std::pair(&voltar, true)}) {
    if (comando->empty()) continue;
    const int comandos =
        !relatorio.empty() + !versoes.empty() + !publicar.empty() + !voltar.empty();
    if (outras || comandos > 1 || (!publica && !forcar.empty())) {
      return Erro{u"A opção " + *comando + u" não pode ser usada com outras opções além de " +
                  (publica ? u"/silencioso e /forcar." : u"/silencioso.")};
    }
    return opcoes;
  }
  // Reached when none of the four commands was given, so a /forcar here has nothing to apply to.
  if (!forcar.empty()) {
    return Erro{u"A opção " + forcar + u" só pode ser usada com /publicar ou /voltar."};
  }
  if (!opcoes.atualizar && !silencioso.empty()) {
    return Erro{u"A opção " + silencioso +
                u" só pode ser usada com /atualizar, /publicar, /voltar, /versoes ou /relatorio."};
  }
  if (!opcoes.atualizar && !executar.empty()) {
    return Erro{u"A opção " + executar + u" só pode ser usada com /atualizar."};
  }
  if (!opcoes.atualizar && !fechar.empty()) {
    return Erro{u"A opção " + fechar + u" só pode ser usada com /atualizar."};
  }
  // Past the checks above /executar implies /atualizar, so "--" needs both.
  if (separador && !opcoes.executar) {
    return Erro{u"Os argumentos depois de -- só podem ser usados com /executar."};
  }
  return opcoes;
}

// Gives an answer even for a line LeOpcoes refuses. It stops at "--", as a /silencioso after it is
// meant for the started program. The whole name has to match, so "/silencioso=1" does not count.
bool PedeSilencio(std::span<const std::u16string> argumentos) {
  for (const std::u16string& argumento : argumentos) {
    if (argumento == u"--") return false;
    if (NomeDaOpcao(argumento) == u"silencioso") return true;
  }
  return false;
}

std::u16string TextoDaVersaoDoAtualizador() {
  constexpr std::string_view kVersao = ATUALIZADOR_VERSAO;
  return plataforma::DeUtf8(std::string("Atualizador ") + std::string(kVersao));
}

// Starts with the line TextoDaVersaoDoAtualizador gives and has no line break at the end.
std::u16string TextoDeAjuda() {
  // Kept as UTF-8, half the size of the wide text it becomes.
  return TextoDaVersaoDoAtualizador() +
         plataforma::DeUtf8(
             "\n"
             "\n"
             "Uso: Atualizador [/atualizar [/silencioso] [/fechar] [/executar [-- "
             "argumentos...]]]\n"
             "     Atualizador /publicar ARQUIVO [/forcar] [/silencioso]\n"
             "     Atualizador /voltar [VERSÃO] [/forcar] [/silencioso]\n"
             "     Atualizador /versoes [/silencioso]\n"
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
             "               o resumo SHA-256 é gravado ao lado. Recusa um arquivo que não é\n"
             "               programa do Windows com nome .exe ou .dll, e uma versão anterior\n"
             "               à publicada.\n"
             "  /voltar [VERSÃO]\n"
             "               publica de novo o backup mais recente de versão anterior à\n"
             "               publicada, ou o mais recente da VERSÃO dada (2.4.1.0).\n"
             "  /forcar      com /publicar ou /voltar, publica mesmo o que seria recusado.\n"
             "  /versoes     mostra a versão publicada no servidor e os backups, do mais novo\n"
             "               ao mais antigo, e se cada um confere com o resumo publicado.\n"
             "  /relatorio [ARQUIVO.html]\n"
             "               lê o log das estações e grava uma página com a versão de cada\n"
             "               uma (Atualizador.html ao lado do log, se ARQUIVO não for dado).\n"
             "  /?, /ajuda, --help, -h\n"
             "               mostra este texto.\n"
             "  --version    mostra a versão do Atualizador.\n"
             "As opções podem ser escritas com /, - ou --, em maiúsculas ou minúsculas; as\n"
             "que recebem um valor também como --opção=valor (--publicar=ARQUIVO).\n"
             "O log registra as atualizações, os reparos e as publicações; não registra a\n"
             "ajuda, uma linha de comando recusada, /versoes nem /relatorio.\n"
             "\n"
             "Códigos de saída: 0 atualizado ou já atualizado; 1 a atualização falhou e a\n"
             "versão anterior foi mantida; 2 nada foi alterado (parâmetros recusados,\n"
             "servidor ou arquivo não encontrado, outra atualização em andamento, opção\n"
             "desconhecida).");
}

}  // namespace nucleo
