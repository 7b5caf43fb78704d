#include "nucleo/comandos/LinhaDeComando.h"

#include <optional>
#include <utility>

#include "VersaoDoAtualizador.h"
#include "plataforma/Texto.h"
#include "plataforma/Versao.h"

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
  const std::u16string_view antes = std::u16string_view(*nome).substr(0, nome->find(u'='));
  for (const std::u16string_view conhecida :
       {u"atualizar", u"silencioso", u"executar", u"fechar", u"?", u"ajuda", u"help", u"h",
        u"version", u"relatorio", u"publicar", u"versoes", u"voltar", u"forcar", u"chave",
        u"assinar", u"validade"}) {
    if (antes == conhecida) return true;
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
  std::u16string versoes;
  std::u16string voltar;
  std::u16string forcar;
  std::u16string chave;
  std::u16string assinar;
  std::u16string validade;
  bool separador = false;
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const std::u16string& argumento = argumentos[i];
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
      valor = nome->substr(nome->find(u'=') + 1);
      // The value as it was written, not in small letters.
      valor = argumento.substr(argumento.size() - valor->size());
      nome->resize(nome->find(u'='));
      if (*nome != u"publicar" && *nome != u"relatorio" && *nome != u"voltar" &&
          *nome != u"chave" && *nome != u"assinar" && *nome != u"validade") {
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
      const bool segue =
          i + 1 < argumentos.size() && argumentos[i + 1] != u"--" && !EhOpcao(argumentos[i + 1]);
      if (valor ? valor->empty() : !segue) {
        return Erro{u"A opção " + argumento + u" precisa do arquivo a publicar."};
      }
      opcoes.publicar = true;
      publicar = argumento;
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
      if ((valor || !opcoes.versaoDaVolta.empty()) && !plataforma::LeVersao(opcoes.versaoDaVolta)) {
        return Erro{u"A versão de " + argumento + u" se escreve como 2.4.1.0: " +
                    opcoes.versaoDaVolta + u"."};
      }
    } else if (nome == u"chave" || nome == u"assinar" || nome == u"validade") {
      // Each takes its value: after "=", or the next word.
      const bool segue =
          i + 1 < argumentos.size() && argumentos[i + 1] != u"--" && !EhOpcao(argumentos[i + 1]);
      if (valor ? valor->empty() : !segue) {
        return Erro{u"A opção " + argumento +
                    (nome == u"validade" ? u" precisa do número de dias (1 a 3650)."
                                         : u" precisa do arquivo da chave privada.")};
      }
      const std::u16string dado = valor ? *valor : argumentos[++i];
      if (nome == u"chave") {
        opcoes.chave = true;
        chave = argumento;
        opcoes.arquivoDaChave = dado;
      } else if (nome == u"assinar") {
        assinar = argumento;
        opcoes.assinatura = dado;
      } else {
        validade = argumento;
        const auto dias = plataforma::LeVersao(dado);
        if (!dias || dado.find(u'.') != std::u16string::npos || dias->partes[0] < 1 ||
            dias->partes[0] > 3650) {
          return Erro{u"A opção " + argumento + u" precisa do número de dias (1 a 3650): " + dado +
                      u"."};
        }
        opcoes.validade = dias->partes[0];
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
  if (opcoes.ajuda || opcoes.versao) return opcoes;
  // The administrator's commands, one at a time: each takes /silencioso, and a publication
  // /forcar too.
  const bool outras = opcoes.atualizar || separador || !executar.empty() || !fechar.empty();
  if (!validade.empty() && assinar.empty()) {
    return Erro{u"A opção " + validade + u" só pode ser usada com /assinar."};
  }
  for (const auto& [comando, publica] :
       {std::pair(&relatorio, false), std::pair(&versoes, false), std::pair(&chave, false),
        std::pair(&publicar, true), std::pair(&voltar, true)}) {
    if (comando->empty()) continue;
    const int comandos = !relatorio.empty() + !versoes.empty() + !chave.empty() +
                         !publicar.empty() + !voltar.empty();
    if (outras || comandos > 1 || (!publica && (!forcar.empty() || !assinar.empty()))) {
      return Erro{u"A opção " + *comando + u" não pode ser usada com outras opções além de " +
                  (publica ? u"/silencioso, /forcar e /assinar." : u"/silencioso.")};
    }
    return opcoes;
  }
  for (const std::u16string* opcao : {&forcar, &assinar}) {
    if (!opcao->empty()) {
      return Erro{u"A opção " + *opcao + u" só pode ser usada com /publicar ou /voltar."};
    }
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

std::u16string TextoDaVersaoDoAtualizador() {
  constexpr std::string_view kVersao = ATUALIZADOR_VERSAO;
  return plataforma::DeUtf8(std::string("Atualizador ") + std::string(kVersao));
}

std::u16string TextoDeAjuda() {
  // Kept as UTF-8, half the size of the wide text it becomes.
  return TextoDaVersaoDoAtualizador() +
         plataforma::DeUtf8(
             "\n"
             "\n"
             "Uso: Atualizador [/atualizar [/silencioso] [/fechar] [/executar [-- "
             "argumentos...]]]\n"
             "     Atualizador /publicar ARQUIVO [/assinar CHAVE.pem [/validade DIAS]] [/forcar]\n"
             "                 [/silencioso]\n"
             "     Atualizador /voltar [VERSÃO] [/assinar CHAVE.pem [/validade DIAS]] [/forcar]\n"
             "                 [/silencioso]\n"
             "     Atualizador /versoes [/silencioso]\n"
             "     Atualizador /chave ARQUIVO.pem [/silencioso]\n"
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
             "  /assinar CHAVE.pem [/validade DIAS]\n"
             "               com /publicar ou /voltar, assina a publicação com a chave privada;\n"
             "               as estações com Chave= nas configurações só instalam o que ela\n"
             "               assinou (e, com /validade, só por DIAS dias).\n"
             "  /chave ARQUIVO.pem\n"
             "               gera um par de chaves: a privada em ARQUIVO.pem, a pública na\n"
             "               linha Chave= mostrada (e em ARQUIVO.pem.pub).\n"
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
             "As configurações ficam em Dorvantel.ini, ao lado do Atualizador, na seção\n"
             "[Parametro]:\n"
             "  Servidor     o diretório do servidor (ou um endereço https://) com o programa.\n"
             "  Local        o diretório do programa nesta estação.\n"
             "  Arquivo      o nome do programa (Calvorina.exe).\n"
             "  Prazo        segundos que o servidor tem para responder a cada passo (10).\n"
             "  Backups      quantos backups guardar no diretório local (0: todos).\n"
             "  Chave        a chave pública do administrador: só se instala o que ela assinou.\n"
             "  Log          o diretório do log, se não for o das configurações.\n"
             "O log registra as atualizações, os reparos e as publicações; não registra a\n"
             "ajuda, uma linha de comando recusada, /versoes nem /relatorio.\n"
             "\n"
             "Códigos de saída: 0 atualizado ou já atualizado; 1 a atualização falhou e a\n"
             "versão anterior foi mantida; 2 nada foi alterado (parâmetros recusados,\n"
             "servidor ou arquivo não encontrado, outra atualização em andamento, opção\n"
             "desconhecida).");
}

}  // namespace nucleo
