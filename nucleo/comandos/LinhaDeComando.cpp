/*
 * Turns the words of the command line into an Opcoes, or into an Erro whose text quotes the word
 * it refuses. LeOpcoes walks the words once, left to right: it finds each in the kOpcoes table,
 * settles its value, and calls the row's function, which writes to the Opcoes. How each option was
 * written is kept in an Escritas map, and RecusaDaCombinacao judges the whole set from it after
 * the last word, so the order of the options does not matter. PedeSilencio reads the raw words by
 * itself, and so can answer when LeOpcoes has refused them. Nothing is kept between calls: the
 * table is constant.
 */
#include "nucleo/comandos/LinhaDeComando.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "VersaoDoAtualizador.h"
#include "plataforma/Texto.h"
#include "plataforma/Versao.h"

namespace nucleo {
namespace {

// Only A to Z change, whatever the locale; accented letters stay as they are. The result has the
// length of the input, and LeOpcoes counts on that to find a value's place in the original word.
std::u16string Minusculas(std::u16string_view texto) {
  std::u16string minusculas(texto);
  for (char16_t& c : minusculas) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return minusculas;
}

// The option's name without its "/", "-" or "--"; nothing for a word that is no option.
std::optional<std::u16string> NomeDaOpcao(std::u16string_view argumento) {
  // The longer prefix is tried first: with "-" tested before it, "--fechar" would give "-fechar",
  // which no row has.
  if (argumento.starts_with(u"--")) return Minusculas(argumento.substr(2));
  if (argumento.starts_with(u"/") || argumento.starts_with(u"-")) {
    return Minusculas(argumento.substr(1));
  }
  return std::nullopt;
}

// How an option takes a value: none; one it needs (after "=" or as the next word); one that may
// follow it.
enum class Valor { Nenhum, Precisa, Pode };

// What an option does to the options read: its value (nothing where none was given) as it was
// written; the refusal's text where the value is not one.
using Aplica = std::optional<std::u16string> (*)(Opcoes& opcoes, const std::u16string& escrita,
                                                 const std::optional<std::u16string>& valor);

// One row of kOpcoes. A new option needs its row here; the rules on what it may be combined with
// are apart, in RecusaDaCombinacao, and its help is written by hand in TextoDeAjuda.
struct Opcao {
  // Its name, as the combinations' rules call it, and the others it may be written with.
  std::u16string_view nome;
  // A view of a backing array, which lives as long as the table because the rows are initialized
  // in place. An Opcao assigned from a temporary later on would keep a dangling list.
  std::initializer_list<std::u16string_view> outrosNomes;
  Valor valor;
  // The refusal of a value it needs and did not get.
  std::u16string_view semValor;
  // A plain function pointer: a lambda given here can capture nothing, and reaches the result only
  // through its parameters.
  Aplica aplica;
};

std::optional<std::u16string> DiasDaValidade(Opcoes& opcoes, const std::u16string& escrita,
                                             const std::u16string& dado) {
  const auto dias = plataforma::LeVersao(dado);
  // The version reader serves as the number reader, so a dotted text must be refused apart: "30"
  // gives 30 days, while "30.0", "0" and "3651" are refused. The limits are repeated in the
  // refusal below, in the kOpcoes row and in the help text, and must change together.
  if (!dias || dado.find(u'.') != std::u16string::npos || dias->partes[0] < 1 ||
      dias->partes[0] > 3650) {
    return u"A opção " + escrita + u" precisa do número de dias (1 a 3650): " + dado + u".";
  }
  opcoes.validade = dias->partes[0];
  return std::nullopt;
}

std::optional<std::u16string> VersaoDaVolta(Opcoes& opcoes, const std::u16string& escrita,
                                            const std::optional<std::u16string>& valor) {
  // Set before the value is looked at: /voltar alone is a whole command, and leaves versaoDaVolta
  // untouched.
  opcoes.voltar = true;
  if (!valor) return std::nullopt;
  opcoes.versaoDaVolta = *valor;
  // The text is kept as it was written and is only checked here; the parsed version is dropped.
  if (!plataforma::LeVersao(opcoes.versaoDaVolta)) {
    return u"A versão de " + escrita + u" se escreve como 2.4.1.0: " + opcoes.versaoDaVolta + u".";
  }
  return std::nullopt;
}

// An option that only says yes to `campo`.
template <bool Opcoes::*campo>
std::optional<std::u16string> Liga(Opcoes& opcoes, const std::u16string& /*escrita*/,
                                   const std::optional<std::u16string>& /*valor*/) {
  // The field is a template argument, so each flag gets a function of its own with the signature
  // Aplica asks for.
  opcoes.*campo = true;
  return std::nullopt;
}

// Every option, once: its names, its value, what it does.
const Opcao kOpcoes[] = {
    {u"atualizar", {}, Valor::Nenhum, {}, Liga<&Opcoes::atualizar>},
    {u"silencioso", {}, Valor::Nenhum, {}, Liga<&Opcoes::silencioso>},
    {u"executar", {}, Valor::Nenhum, {}, Liga<&Opcoes::executar>},
    {u"fechar", {}, Valor::Nenhum, {}, Liga<&Opcoes::fechar>},
    {u"?", {u"ajuda", u"help", u"h"}, Valor::Nenhum, {}, Liga<&Opcoes::ajuda>},
    {u"version", {}, Valor::Nenhum, {}, Liga<&Opcoes::versao>},
    {u"publicar",
     {},
     Valor::Precisa,
     u" precisa do arquivo a publicar.",
     [](Opcoes& o, auto&, const std::optional<std::u16string>& v) {
       o.publicar = true;
       // `v` holds a value here: LeOpcoes refuses a Precisa option without one before it calls
       // this function. The same holds for the other Precisa rows.
       o.publicado = *v;
       return std::optional<std::u16string>();
     }},
    {u"versoes", {}, Valor::Nenhum, {}, Liga<&Opcoes::versoes>},
    {u"voltar", {}, Valor::Pode, {}, VersaoDaVolta},
    {u"chave",
     {},
     Valor::Precisa,
     u" precisa do arquivo da chave privada.",
     [](Opcoes& o, auto&, const std::optional<std::u16string>& v) {
       o.chave = true;
       o.arquivoDaChave = *v;
       return std::optional<std::u16string>();
     }},
    {u"assinar",
     {},
     Valor::Precisa,
     u" precisa do arquivo da chave privada.",
     [](Opcoes& o, auto&, const std::optional<std::u16string>& v) {
       o.assinatura = *v;
       return std::optional<std::u16string>();
     }},
    {u"validade",
     {},
     Valor::Precisa,
     u" precisa do número de dias (1 a 3650).",
     [](Opcoes& o, const std::u16string& escrita, const std::optional<std::u16string>& v) {
       return DiasDaValidade(o, escrita, *v);
     }},
    {u"forcar", {}, Valor::Nenhum, {}, Liga<&Opcoes::forcar>},
    {u"relatorio",
     {},
     Valor::Pode,
     {},
     [](Opcoes& o, auto&, const std::optional<std::u16string>& v) {
       o.relatorio = true;
       // Without a value `pagina` keeps what it had, and the report is still asked for.
       if (v) o.pagina = *v;
       return std::optional<std::u16string>();
     }},
};

// The option `nome` is, by any of its names; nothing for none.
const Opcao* AOpcao(std::u16string_view nome) {
  // The pointer returned leads into the constant table, so it and the names it holds stay valid
  // for the whole run.
  for (const Opcao& opcao : kOpcoes) {
    if (opcao.nome == nome) return &opcao;
    for (const std::u16string_view outro : opcao.outrosNomes) {
      if (outro == nome) return &opcao;
    }
  }
  return nullptr;
}

// Whether `argumento` is one of the program's options, however written: a path that follows an
// option ("/tmp/frota.html" on Linux) is not.
bool EhOpcao(std::u16string_view argumento) {
  const auto nome = NomeDaOpcao(argumento);
  // The name is cut at "=", so "--publicar=A.exe" is looked up as "publicar"; without "=", find
  // gives npos and substr takes it whole. "/tmp/frota.html" becomes "tmp/frota.html", which no row
  // has, and can therefore be a value.
  return nome && AOpcao(std::u16string_view(*nome).substr(0, nome->find(u'='))) != nullptr;
}

// How each option given was written, by its name ("/Silencioso", "--publicar=…"), for the
// refusals that name it; none for one not given.
using Escritas = std::map<std::u16string_view, std::u16string>;

// The rules of the options' combinations, once each was read: the administrator's commands one
// at a time (each takes /silencioso, and a publication /forcar and /assinar too); the others only
// with what they belong to.
std::optional<std::u16string> RecusaDaCombinacao(const Opcoes& opcoes, const Escritas& escritas,
                                                 bool separador) {
  // An empty text means "not given". No option given can be mistaken for that, since its written
  // form has at least its prefix.
  const auto e = [&escritas](std::u16string_view nome) {
    const auto achada = escritas.find(nome);
    return achada == escritas.end() ? std::u16string() : achada->second;
  };
  // Help and version win over any combination, "/? /fechar" included. A word LeOpcoes could not
  // read was refused before this point, even beside /?.
  if (opcoes.ajuda || opcoes.versao) return std::nullopt;
  // What belongs to a workstation's run, and so goes with no administrator's command. /silencioso
  // is left out because each of them takes it; /forcar and /assinar are judged per command below.
  const bool outras =
      opcoes.atualizar || separador || !e(u"executar").empty() || !e(u"fechar").empty();
  // Tested before the commands: /validade needs /assinar, and the rules below then tie /assinar to
  // /publicar or /voltar, which covers both.
  if (!e(u"validade").empty() && e(u"assinar").empty()) {
    return u"A opção " + e(u"validade") + u" só pode ser usada com /assinar.";
  }
  // The flag says whether the command publishes, and so takes /forcar and /assinar. The order
  // counts: where two commands are given, the refusal names the one that comes first here.
  constexpr std::pair<std::u16string_view, bool> kComandos[] = {{u"relatorio", false},
                                                                {u"versoes", false},
                                                                {u"chave", false},
                                                                {u"publicar", true},
                                                                {u"voltar", true}};
  int comandos = 0;
  // Counts the distinct commands: one written twice has a single entry in the map and counts once.
  for (const auto& [comando, publica] : kComandos) comandos += !e(comando).empty();
  for (const auto& [comando, publica] : kComandos) {
    if (e(comando).empty()) continue;
    // "/publicar A.exe /voltar" makes `comandos` 2 and is refused naming /publicar; "/versoes
    // /forcar" is refused because /versoes does not publish.
    if (outras || comandos > 1 || (!publica && (!e(u"forcar").empty() || !e(u"assinar").empty()))) {
      return u"A opção " + e(comando) + u" não pode ser usada com outras opções além de " +
             (publica ? u"/silencioso, /forcar e /assinar." : u"/silencioso.");
    }
    // A lone command with nothing foreign beside it ends the check. The rules below are thus
    // reached only when no administrator's command was given.
    return std::nullopt;
  }
  for (const std::u16string_view opcao : {u"forcar", u"assinar"}) {
    if (!e(opcao).empty()) {
      return u"A opção " + e(opcao) + u" só pode ser usada com /publicar ou /voltar.";
    }
  }
  if (!opcoes.atualizar && !e(u"silencioso").empty()) {
    return u"A opção " + e(u"silencioso") +
           u" só pode ser usada com /atualizar, /publicar, /voltar, /versoes ou /relatorio.";
  }
  for (const std::u16string_view opcao : {u"executar", u"fechar"}) {
    if (!opcoes.atualizar && !e(opcao).empty()) {
      return u"A opção " + e(opcao) + u" só pode ser usada com /atualizar.";
    }
  }
  // "/atualizar --" is refused even with nothing after the "--". As /executar was tied to
  // /atualizar just above, the arguments need both.
  if (separador && !opcoes.executar) {
    return u"Os argumentos depois de -- só podem ser usados com /executar.";
  }
  return std::nullopt;
}

}  // namespace

Resultado<Opcoes> LeOpcoes(std::span<const std::u16string> argumentos) {
  Opcoes opcoes;
  Escritas escritas;
  bool separador = false;
  // Serves both a word that names no option and a value given to an option that takes none, as in
  // "/fechar=1".
  const auto desconhecida = [](const std::u16string& argumento) {
    return Erro{u"Opção desconhecida: " + argumento + u". Use /? para ver as opções."};
  };
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const std::u16string& argumento = argumentos[i];
    // Must come before NomeDaOpcao, which would make an empty name of "--" and have it refused as
    // unknown. The words after it belong to the program to be started, so a "/fechar" among them
    // is not read as an option.
    if (argumento == u"--") {
      opcoes.argumentos.assign(argumentos.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               argumentos.end());
      // Kept apart from the list, which is empty both without "--" and with a "--" that ends the
      // line.
      separador = true;
      break;
    }
    auto nome = NomeDaOpcao(argumento);
    // "--opção=valor", as Linux programs take it, for the options that take a value; the value
    // as it was written, not in small letters.
    std::optional<std::u16string> valor;
    if (nome && nome->find(u'=') != std::u16string::npos) {
      // The value's length is counted on the name and taken from the end of the original word,
      // whatever the prefix. For "--publicar=A.exe" the name has 14 characters with "=" at 8, so
      // the value has 14 - 8 - 1 = 5, and substr(16 - 5) gives "A.exe". The name is cut only
      // afterwards, since this count needs it whole.
      valor = argumento.substr(argumento.size() - (nome->size() - nome->find(u'=') - 1));
      nome->resize(nome->find(u'='));
    }
    const Opcao* opcao = nome ? AOpcao(*nome) : nullptr;
    if (opcao == nullptr || (valor && opcao->valor == Valor::Nenhum)) {
      return desconhecida(argumento);
    }
    // Its value, when it takes one and it was not given after "=": the next word, unless that
    // is another option.
    const bool segue =
        i + 1 < argumentos.size() && argumentos[i + 1] != u"--" && !EhOpcao(argumentos[i + 1]);
    // "--publicar=" has a value, but an empty one, and is refused like a "/publicar" that ends the
    // line or comes before another option.
    if (opcao->valor == Valor::Precisa && (valor ? valor->empty() : !segue)) {
      return Erro{u"A opção " + argumento + std::u16string(opcao->semValor)};
    }
    if (opcao->valor != Valor::Nenhum && !valor && segue) valor = argumentos[++i];
    // The key is the row's main name, so "/h" and "--help" share the entry "?". It is a view of
    // the table's literal, not of `nome`, which ends with this turn of the loop.
    escritas[opcao->nome] = argumento;
    if (auto recusa = opcao->aplica(opcoes, argumento, valor)) return Erro{std::move(*recusa)};
  }
  if (auto recusa = RecusaDaCombinacao(opcoes, escritas, separador)) {
    return Erro{std::move(*recusa)};
  }
  return opcoes;
}

// Comeca asks this when LeOpcoes gave an Erro and there is no Opcoes to look at. It stops at "--"
// as LeOpcoes does: a /silencioso meant for the started program does not count.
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

// Begins with the line --version shows. The rest is written by hand and nothing checks it against
// kOpcoes or the combination rules, so a change there has to be repeated here.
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
