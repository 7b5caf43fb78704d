// The real program against real web servers (nginx, started by web.sh on the loopback) as its
// server: what a share promises holds for a web address too, and every way a web server or the
// network between fails leaves the program in place, said as it is, and still started.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Filhos.h"
#include "Instalacao.h"
#include "Sistema.h"
#include "Temporario.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "plataforma/Assinatura.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Resumo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Variavel(const char* nome) {
  const char* valor = std::getenv(nome);
  return valor != nullptr ? valor : "";
}

// A Linux path as this program reaches it (under Wine, through drive Z:).
fs::path DoLinux(const std::string& caminho) {
  if (!EmWindows()) return caminho;
  std::string windows = "Z:" + caminho;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

bool Tem(const std::string& saida, const std::string& trecho) {
  return saida.find(trecho) != std::string::npos;
}

class Web : public testing::Test {
 protected:
  void SetUp() override {
    if (Variavel("ATUALIZADOR_WEB_HTTP").empty()) GTEST_SKIP() << "sem o nginx de web.sh";
    servido_ = DoLinux(Variavel("ATUALIZADOR_WEB_DIR"));
    for (const auto& item : fs::directory_iterator(servido_)) fs::remove_all(item.path());
    p0_ = Programa("zero", 1);
    p1_ = Programa("um", 2);
    // Plain http:// needs the key: the administrator's, which signs every file published here.
    auto par = plataforma::GeraParDeChaves();
    ASSERT_TRUE(par);
    privada_ = par.valor().privadaPem;
    linhaDaChave_ = "Chave=" + plataforma::codificacao::Base64(par.valor().publicaDer);
  }
  // The settings: `servidor` (a web address or a directory), and a key line when given; a plain
  // http:// address gets the administrator's key unless `semChave`.
  void Configura(const std::string& servidor, int prazo = 2, std::string chave = {},
                 bool semChave = false, const std::string& arquivo = "Calvorina.exe") const {
    std::string ini = "[Parametro]\r\nServidor=" + servidor +
                      "\r\nLocal=" + inst_.Local().string() + "\r\nArquivo=" + arquivo +
                      "\r\nPrazo=" + std::to_string(prazo) + "\r\n";
    if (chave.empty() && !semChave && servidor.starts_with("http://")) chave = linhaDaChave_;
    if (!chave.empty()) ini += chave + "\r\n";
    EscreveBytes(inst_.Raiz() / "Dorvantel.ini", ini);
  }
  // The helper that writes down how it was started, with `marca` and `mib` MiB of bytes after it,
  // so that a copy is long enough to be cut in the middle.
  fs::path Programa(const std::string& marca, int mib) const {
    std::string resto;
    std::mt19937 sorte(static_cast<unsigned>(marca.size() * 7 + mib));
    for (int i = 0; i < mib * 1024 * 1024; ++i) resto += static_cast<char>(sorte());
    return inst_.ProgramaMarcado(marca, resto);
  }
  // The program in `diretorio`, with the administrator's signed statement of it beside it (which
  // only a workstation with the key reads).
  void Publica(const fs::path& programa, const fs::path& diretorio) {
    fs::remove(diretorio / "Calvorina.exe");
    fs::copy_file(programa, diretorio / "Calvorina.exe");
    EscreveBytes(diretorio / "Calvorina.exe.assinatura", Declaracao(programa));
  }
  // The statement of `programa`, numbered after every one before it, signed by `privada` (the
  // administrator's key, unless given), valid until `validade` when given.
  std::string Declaracao(const fs::path& programa, const std::string& privada = {},
                         std::optional<std::int64_t> validade = std::nullopt,
                         const std::u16string& arquivo = u"Calvorina.exe") {
    const auto agora = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    numero_ = std::max(numero_ + 1, static_cast<std::uint64_t>(agora));
    const nucleo::Declaracao d{arquivo,
                               static_cast<std::uint64_t>(fs::file_size(programa)),
                               plataforma::Sha256DoArquivo(programa).valor(),
                               std::nullopt,
                               agora,
                               numero_,
                               validade};
    const std::string corpo = nucleo::CorpoDaDeclaracao(d);
    return nucleo::TextoDaDeclaracao(
        corpo, plataforma::Assina(privada.empty() ? privada_ : privada, corpo).valor());
  }
  // A workstation's run that starts the program afterwards, from a local copy that is not current.
  Rodada Estacao() const { return inst_.Estacao(Local()); }
  Rodada Atualiza() const { return inst_.Executa(); }
  bool Iniciou() const { return inst_.Iniciou(); }
  std::vector<std::string> Acessos() const {
    return Linhas(LeBytes(DoLinux(Variavel("ATUALIZADOR_WEB_ACESSOS"))));
  }
  fs::path Local() const { return inst_.Local() / "Calvorina.exe"; }

  const Instalacao inst_;
  fs::path servido_;
  fs::path p0_, p1_;
  std::string privada_;
  std::string linhaDaChave_;
  std::uint64_t numero_ = 0;
};

// The cases of a share that apply to a web server, on both kinds from one table: a copy installed
// and started; a current start that asks the web server one HEAD and nothing else; a file missing
// on the server refused, the program in place started; a signed publication installed, and what
// anyone who writes the served directory puts there refused.
TEST_F(Web, ComoNoCompartilhamento) {
  struct Servidor {
    const char* nome;
    std::string endereco;
    fs::path diretorio;
  };
  std::vector<Servidor> servidores{
      {"diretorio", inst_.Servidor().string(), inst_.Servidor()},
      {"http", Variavel("ATUALIZADOR_WEB_HTTP"), servido_},
  };
  if (!Variavel("ATUALIZADOR_WEB_HTTPS").empty()) {
    servidores.push_back({"https", Variavel("ATUALIZADOR_WEB_HTTPS"), servido_});
  }
  const fs::path privada = inst_.Raiz() / "admin.pem";
  const Rodada chave = inst_.Roda({u"/chave", plataforma::TextoDeCaminho(privada), u"/silencioso"});
  ASSERT_EQ(chave.codigo, std::optional<int>(0)) << chave.saida;
  std::string linhaDaChave;
  for (const auto& linha : Linhas(chave.saida)) {
    if (linha.starts_with("Chave=")) linhaDaChave = linha;
  }
  const fs::path p2 = Programa("dois", 1);
  for (const Servidor& s : servidores) {
    SCOPED_TRACE(s.nome);
    const bool naWeb = s.diretorio == servido_;
    fs::remove(Local());
    fs::copy_file(p0_, Local());
    Publica(p1_, s.diretorio);
    // Published a month ago: a local copy that did not take the server's time would stand far
    // from it, and every later start would copy again.
    const auto publicado = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    fs::last_write_time(s.diretorio / "Calvorina.exe", publicado);
    Configura(s.endereco);
    Rodada rodada = Estacao();
    ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1_));
    EXPECT_TRUE(Iniciou());
    // The time to the second, as the web's dates give it.
    EXPECT_LT(std::chrono::abs(fs::last_write_time(Local()) - publicado), std::chrono::seconds(1));

    const std::size_t antes = Acessos().size();
    rodada = Atualiza();
    EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, "O Calvorina.exe já está atualizado.")) << rodada.saida;
    if (naWeb) {
      const auto acessos = Acessos();
      ASSERT_EQ(acessos.size(), antes + 1) << "a current start asked more than one request";
      EXPECT_TRUE(Tem(acessos.back(), "\"HEAD /Calvorina.exe ")) << acessos.back();
    }

    fs::remove(s.diretorio / "Calvorina.exe");
    rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, "Arquivo Calvorina.exe não encontrado no servidor!"))
        << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1_));
    EXPECT_TRUE(Iniciou()) << "the program in place was not started after the refusal";

    // Signed: published (to the directory the web server serves) and installed.
    Configura(plataforma::ParaUtf8(plataforma::TextoDeCaminho(s.diretorio)));
    rodada = inst_.Roda({u"/publicar", plataforma::TextoDeCaminho(p2), u"/assinar",
                         plataforma::TextoDeCaminho(privada), u"/forcar", u"/silencioso"});
    ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    Configura(s.endereco, 2, linhaDaChave);
    rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(p2));
    // Whoever writes the directory puts their own program there with its digest, the
    // administrator's statement left in place: refused.
    fs::remove(s.diretorio / "Calvorina.exe");
    fs::copy_file(p0_, s.diretorio / "Calvorina.exe");
    EscreveBytes(s.diretorio / "Calvorina.exe.sha256",
                 plataforma::Sha256DoArquivo(p0_).valor() + "  Calvorina.exe\n");
    rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(1)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida,
                       "O Calvorina.exe copiado não confere com a publicação assinada (SHA-256). "
                       "A versão anterior foi mantida."))
        << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(p2));
    EXPECT_TRUE(Iniciou());
    for (const auto& item : fs::directory_iterator(s.diretorio)) fs::remove_all(item.path());
  }
}

// Every way the web server or the network fails, through nginx and the tests' relay in front of
// it: each with its code and text, the program in place (or the new one, where the copy was taken
// up whole), and the program started afterwards.
TEST_F(Web, FalhasDaRedeEDoServidor) {
  const std::string http = Variavel("ATUALIZADOR_WEB_HTTP");
  const std::string https = Variavel("ATUALIZADOR_WEB_HTTPS");
  const std::string mantida = "A versão anterior foi mantida.";
  struct Caso {
    const char* nome;
    std::string servidor;
    int codigo;
    // The text's beginning and end, and whether the new program is in place afterwards.
    std::string inicio, fim;
    bool instala = false;
    int prazo = 2;
    // Plain http:// configured without the key.
    bool semChave = false;
  };
  std::vector<Caso> casos{
      {"cai_no_meio_e_retoma", Variavel("ATUALIZADOR_WEB_CAI"), 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true},
      // A server that restarts as the copy is cut, refusing connections for a second and a half:
      // taken up once it is back, within Prazo.
      {"servidor_reinicia", Variavel("ATUALIZADOR_WEB_REINICIA"), 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true, 5},
      // Six drops, ranges among them, each taken up; a seventh is one too many.
      {"seis_retomadas", Variavel("ATUALIZADOR_WEB_CAI_6"), 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true},
      {"sete_quedas", Variavel("ATUALIZADOR_WEB_CAI_7"), 1,
       "Falha ao copiar o Calvorina.exe: a conexão com o servidor caiu 7 vez(es) durante a cópia",
       mantida},
      // A weak entity tag never names a range's file: the date does (If-Range), and the range
      // is stitched.
      {"etag_fraca_retoma", Variavel("ATUALIZADOR_WEB_ETAG_FRACA"), 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true},
      // A partial answer from another byte than the one asked, or the whole file to a range:
      // never stitched, the copy begun again and installed whole.
      {"faixa_no_byte_errado", Variavel("ATUALIZADOR_WEB_FAIXA_ERRADA"), 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true},
      {"faixa_respondida_inteira", Variavel("ATUALIZADOR_WEB_SEM_FAIXA"), 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true},
      // A Content-Length that is not the body's: short of it, what came is not the signed file;
      // past it, the body always ends before its length, and the server refuses a range from
      // where it ended (416, the file's size): said as such, and nothing is installed.
      {"tamanho_mais_curto", Variavel("ATUALIZADOR_WEB_MAIS_CURTO"), 1,
       "O Calvorina.exe copiado não confere com a publicação assinada (SHA-256).", mantida},
      {"tamanho_mais_longo", Variavel("ATUALIZADOR_WEB_MAIS_LONGO"), 1,
       "Falha ao copiar o Calvorina.exe: o servidor anunciou " +
           std::to_string(fs::file_size(p1_) + 1000) + " bytes, mas o arquivo tem " +
           std::to_string(fs::file_size(p1_)),
       mantida},
      {"para_no_meio", Variavel("ATUALIZADOR_WEB_PARA"), 1,
       "O servidor parou de responder durante a cópia do Calvorina.exe", mantida, false, 1},
      // A server that takes the connection and never answers, given up after Prazo.
      {"sem_resposta", Variavel("ATUALIZADOR_WEB_MUDO"), 2,
       "O servidor não respondeu em 2 s: " + Variavel("ATUALIZADOR_WEB_MUDO"), ""},
      {"trocado_durante_a_copia", Variavel("ATUALIZADOR_WEB_TROCA"), 1,
       "O Calvorina.exe foi alterado no servidor durante a cópia", mantida},
      // A publication that replaced the file and its signed statement during the copy: the file
      // is copied again once, whole, and the statement, read again, proves it.
      {"trocado_com_o_resumo", Variavel("ATUALIZADOR_WEB_TROCA"), 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true},
      {"nao_encontrado", http + "nada/", 2, "Arquivo Calvorina.exe não encontrado no servidor!",
       ""},
      {"sumido", http + "sumido/", 2, "Arquivo Calvorina.exe não encontrado no servidor!", ""},
      {"proibido", http + "proibido/", 2,
       "O servidor recusou o acesso ao Calvorina.exe (HTTP 403).", ""},
      {"senha", http + "senha/", 2, "O servidor recusou o acesso ao Calvorina.exe (HTTP 401).", ""},
      {"indisponivel", http + "falha/", 2,
       "O servidor respondeu HTTP 503 ao pedir o Calvorina.exe.", ""},
      // The reasons in the program's language, from libcurl as from WinHTTP.
      {"conexao_recusada", "http://127.0.0.1:9/", 2,
       "Não foi possível ler o Calvorina.exe no servidor: não foi possível conectar ao servidor",
       ""},
      {"nome_que_nao_existe", "http://nao-existe.invalid/", 2,
       "Não foi possível ler o Calvorina.exe no servidor: o nome do servidor não foi encontrado",
       ""},
      {"redirecionamento_em_laco", http + "laco/", 2,
       "O servidor redirecionou o pedido do Calvorina.exe mais de 5 vezes. Nada foi feito.", ""},
      // Five redirects are followed to the file; a sixth is one too many.
      {"cinco_redirecionamentos", http + "s5/", 0, "Arquivo Calvorina.exe Atualizado com sucesso!",
       "", true},
      {"seis_redirecionamentos", http + "s6/", 2,
       "O servidor redirecionou o pedido do Calvorina.exe mais de 5 vezes. Nada foi feito.", ""},
      // A Location that the client resolves against the address it asked: a path alone, and a
      // host with no scheme.
      {"redirecionamento_relativo", http + "relativo/", 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true},
      {"redirecionamento_sem_esquema", http + "sem-esquema/", 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!", "", true},
      {"http_sem_chave", http, 2,
       "O servidor http:// não protege o que é copiado; use https:// ou configure a Chave. Nada "
       "foi feito.",
       "", false, 2, true},
      {"http_com_usuario_e_senha", "http://admin:segredo@" + http.substr(7), 2,
       "O endereço http:// do servidor leva usuário e senha, que iriam sem proteção pela rede; use "
       "https://. Nada foi feito.",
       ""},
  };
  if (!https.empty()) {
    // The digest alone, where the address protects what is copied.
    casos.push_back({"resumo_de_outro_arquivo", https, 1,
                     "O Calvorina.exe copiado não confere com o resumo publicado (SHA-256).",
                     mantida});
    // A digest the server refuses, or cannot give.
    casos.push_back({"resumo_proibido", https + "resumo-proibido/", 2,
                     "O resumo publicado do Calvorina.exe não pôde ser lido: o servidor respondeu "
                     "HTTP 403",
                     ""});
    casos.push_back({"resumo_indisponivel", https + "resumo-indisponivel/", 2,
                     "O resumo publicado do Calvorina.exe não pôde ser lido: o servidor respondeu "
                     "HTTP 503",
                     ""});
    // A connection cut inside TLS, mid-body: taken up with a range over a new one.
    casos.push_back({"cai_dentro_do_tls", Variavel("ATUALIZADOR_WEB_CORTA_TLS"), 0,
                     "Arquivo Calvorina.exe Atualizado com sucesso!", "", true});
    casos.push_back({"de_https_para_http", https + "para-http/", 2,
                     "O servidor redirecionou o pedido do Calvorina.exe de https para http, o que "
                     "nunca é seguido. Nada foi feito.",
                     ""});
  }
  // Of p1's size, so that the signed size lets it be read whole and its digest tells it.
  const fs::path p2 = Programa("du", 2);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const auto& item : fs::directory_iterator(servido_)) fs::remove_all(item.path());
    Publica(p1_, servido_);
    if (caso.nome == std::string("resumo_de_outro_arquivo")) {
      EscreveBytes(servido_ / "Calvorina.exe.sha256",
                   plataforma::Sha256DoArquivo(p0_).valor() + "  Calvorina.exe\n");
    }
    const bool troca = caso.nome == std::string("trocado_durante_a_copia") ||
                       caso.nome == std::string("trocado_com_o_resumo");
    if (troca) {
      // What the relay renames over the file just before it cuts the copy: another size and
      // time, another entity tag; with its own statement, for the second row.
      fs::copy_file(p2, servido_ / "Calvorina.exe.novo");
      fs::last_write_time(servido_ / "Calvorina.exe.novo", fs::file_time_type::clock::now() - 1h);
      if (caso.codigo == 0) {
        const fs::path outro = inst_.Raiz() / "outra-publicacao";
        fs::create_directories(outro);
        Publica(p2, outro);
        fs::copy_file(outro / "Calvorina.exe.assinatura",
                      servido_ / "Calvorina.exe.novo.assinatura");
        fs::remove_all(outro);
      }
    }
    fs::remove(Local());
    fs::copy_file(p0_, Local());
    Configura(caso.servidor, caso.prazo, {}, caso.semChave);
    const std::size_t antes = Acessos().size();
    const Rodada rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    bool achou = false;
    for (const auto& linha : Linhas(rodada.saida)) {
      achou = achou || (linha.starts_with(caso.inicio) && linha.ends_with(caso.fim));
    }
    EXPECT_TRUE(achou) << rodada.saida;
    if (caso.nome == std::string("para_no_meio")) {
      // The stall said as on a share, on the way to giving up.
      EXPECT_TRUE(Tem(rodada.saida, "% (o servidor não responde há 5 s)")) << rodada.saida;
    }
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(caso.instala ? (troca ? p2 : p1_) : p0_))
        << "the program in place is not the one expected";
    EXPECT_TRUE(Iniciou()) << "the program was not started";
    EXPECT_EQ(BackupsEm(inst_.Local()).size(), caso.instala ? 1U : 0U);
    const std::string retomadas[] = {"cai_no_meio_e_retoma", "servidor_reinicia", "seis_retomadas",
                                     "etag_fraca_retoma", "cai_dentro_do_tls"};
    if (std::find(std::begin(retomadas), std::end(retomadas), caso.nome) != std::end(retomadas)) {
      // Taken up where it was cut, with a range: a partial answer in the web server's log.
      bool parcial = false;
      std::string pedidos;
      const auto acessos = Acessos();
      for (std::size_t i = antes; i < acessos.size(); ++i) {
        parcial |= Tem(acessos[i], "\" 206 ");
        pedidos += acessos[i] + "\n";
      }
      EXPECT_TRUE(parcial) << "the copy was not taken up with a range:\n"
                           << pedidos << rodada.saida;
    }
    for (const auto& backup : BackupsEm(inst_.Local())) fs::remove(backup);
  }
}

// A certificate refused, for its reason: an authority the system does not trust, and a certificate
// of another name from one it does (which takes the test authority trusted by web.sh, as root).
TEST_F(Web, CertificadoRecusadoPeloMotivo) {
  if (Variavel("ATUALIZADOR_WEB_HTTPS").empty()) {
    GTEST_SKIP() << "no https rows: " << Variavel("ATUALIZADOR_WEB_SEM_HTTPS");
  }
  struct Caso {
    const char* nome;
    std::string servidor;
    std::string texto;
  };
  const Caso casos[] = {
      {"autoridade_sem_confianca", Variavel("ATUALIZADOR_WEB_SEM_CONFIANCA"),
       "O certificado de localhost não é aceito: quem o emitiu não é uma autoridade em que o "
       "sistema confia. Nada foi feito."},
      {"certificado_de_outro_nome", Variavel("ATUALIZADOR_WEB_OUTRO_NOME"),
       "O certificado de localhost não é aceito: ele é de outro nome. Nada foi feito."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const auto& item : fs::directory_iterator(servido_)) fs::remove_all(item.path());
    Publica(p1_, servido_);
    fs::remove(Local());
    fs::copy_file(p0_, Local());
    Configura(caso.servidor);
    const Rodada rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
    const auto linhas = Linhas(rodada.saida);
    const bool disse = std::find(linhas.begin(), linhas.end(), caso.texto) != linhas.end();
    // Wine's WinHTTP tells no reason for a certificate of another name: refused, for a reason of
    // its own.
    if (EmWine() && caso.texto.find("outro nome") != std::string::npos) {
      EXPECT_TRUE(Tem(rodada.saida, "O certificado de localhost não é aceito: ")) << rodada.saida;
    } else {
      EXPECT_TRUE(disse) << rodada.saida;
    }
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(p0_));
    EXPECT_TRUE(Iniciou());
  }
  if (EmWine()) {
    GTEST_SKIP() << "under Wine any reason passes for a certificate of another name: only real "
                    "Windows proves that it is told as such";
  }
}

// "Current" is the very file the local copy came from, on a share and on web servers that are
// not nginx as it comes (one that sends the body in chunks with no length and a weak entity tag,
// one with no Last-Modified, a cache in front of nginx, an address with a blank): a first install;
// a start that asks one request and finds the program current; and a build of the same size
// published a second away (on the web a second later; on a share a second behind the local copy's
// own time, as a writer of the share can stamp it), which is no longer current and is installed.
TEST_F(Web, AtualEhOArquivoDeQueACopiaVeio) {
  struct Servidor {
    const char* nome;
    std::string endereco;
    fs::path diretorio;
    // The log of the server the updater asks, where there is one.
    std::string acessos;
  };
  const std::string http = Variavel("ATUALIZADOR_WEB_HTTP");
  const std::string acessos = Variavel("ATUALIZADOR_WEB_ACESSOS");
  std::vector<Servidor> servidores{
      {"compartilhamento", inst_.Servidor().string(), inst_.Servidor(), ""},
      {"nginx", http, servido_, acessos},
      {"em_pedacos", http + "pedacos/", servido_, acessos},
      {"sem_last_modified", Variavel("ATUALIZADOR_WEB_SEM_DATA"), servido_, acessos},
      {"cache", Variavel("ATUALIZADOR_WEB_CACHE"), servido_,
       Variavel("ATUALIZADOR_WEB_ACESSOS_CACHE")},
      {"endereco_com_branco", http + "com branco/", servido_ / "com branco", acessos},
  };
  if (!Variavel("ATUALIZADOR_WEB_HTTPS").empty()) {
    servidores.push_back({"https", Variavel("ATUALIZADOR_WEB_HTTPS"), servido_, acessos});
  }
  // p1's size, other bytes.
  const fs::path outra = Programa("UM", 2);
  ASSERT_EQ(fs::file_size(outra), fs::file_size(p1_));
  for (const Servidor& s : servidores) {
    SCOPED_TRACE(s.nome);
    const bool naWeb = s.diretorio != inst_.Servidor();
    fs::create_directories(s.diretorio);
    fs::remove(Local());
    fs::copy_file(p0_, Local());
    Publica(p1_, s.diretorio);
    Configura(s.endereco);
    const auto limpa = [&] {
      for (const auto& backup : BackupsEm(inst_.Local())) fs::remove(backup);
      for (const auto& item : fs::directory_iterator(s.diretorio)) fs::remove_all(item.path());
    };
    Rodada rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    if (LeBytes(Local()) != LeBytes(p1_)) {
      ADD_FAILURE() << "not installed\n" << rodada.saida;
      limpa();
      continue;
    }

    const std::size_t antes = s.acessos.empty() ? 0 : Linhas(LeBytes(DoLinux(s.acessos))).size();
    rodada = Atualiza();
    EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, "O Calvorina.exe já está atualizado.")) << rodada.saida;
    if (!s.acessos.empty()) {
      const auto linhas = Linhas(LeBytes(DoLinux(s.acessos)));
      EXPECT_EQ(linhas.size(), antes + 1) << "a current start asked more than one request";
      EXPECT_TRUE(Tem(linhas.back(), "\"HEAD ")) << linhas.back();
    }

    const auto publicado = fs::last_write_time(s.diretorio / "Calvorina.exe");
    Publica(outra, s.diretorio);
    fs::last_write_time(s.diretorio / "Calvorina.exe",
                        naWeb ? publicado + 1s : fs::last_write_time(Local()) - 1s);
    // What the cache keeps between two publications is its own validity, not the updater's
    // rule: it forgets them, and the next start asks the origin through it.
    if (s.nome == std::string("cache")) {
      std::error_code erro;
      for (const auto& item :
           fs::directory_iterator(DoLinux(Variavel("ATUALIZADOR_WEB_GUARDADOS_CACHE")), erro)) {
        fs::remove_all(item.path(), erro);
      }
    }
    rodada = Atualiza();
    EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, "Arquivo Calvorina.exe Atualizado com sucesso!"))
        << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(outra))
        << "a build of the same size was called current";
    limpa();
  }
}

// Bytes that are not one version whole are never installed, and a copy given up leaves nothing
// behind, through servers that are not nginx as it comes: a resume answered by a server that
// ignores If-Range with the bytes of a version published meanwhile (the copy begins again and
// installs that version whole); a body compressed unasked; a resume that a cache answers only
// once it has read the whole file from its origin (the copy begins again with a plain request);
// a server over https that stops answering in the middle of the body, new connections too, until
// the run has given up (exit 1, not a crash as the process ends, and no partial file). Each relay
// of web.sh does its trick once, for this test alone.
TEST_F(Web, SoUmaVersaoInteira) {
  const std::string http = Variavel("ATUALIZADOR_WEB_HTTP");
  // Two versions that differ on both sides of where the relay cuts the copy (3.5 MiB in), the
  // second no larger than the size the first's statement signs.
  const fs::path v1 = Programa("v1", 4);
  const fs::path v2 = Programa("2", 4);
  struct Caso {
    const char* nome;
    std::string servidor;
    std::function<void()> prepara;
    int codigo;
    std::string texto;
    fs::path instalado;
  };
  std::vector<Caso> casos{
      {"retomada_depois_de_uma_publicacao", Variavel("ATUALIZADOR_WEB_SEM_IF_RANGE") + "versao/",
       [&] {
         // The relay puts "proxima" in the place of "versao" as the copy is taken up.
         Publica(v1, servido_ / "versao");
         Publica(v2, servido_ / "proxima");
       },
       0, "Arquivo Calvorina.exe Atualizado com sucesso!", v2},
      {"comprimido_sem_pedir", http + "comprimido/",
       [&] {
         Publica(p1_, servido_);
         // What nginx sends in its place, marked as gzip; its bytes do not matter.
         fs::copy_file(p0_, servido_ / "Calvorina.exe.gz");
       },
       2,
       "O servidor mandou o Calvorina.exe comprimido (gzip) sem que fosse pedido; configure-o "
       "para mandar o arquivo como está. Nada foi feito.",
       p0_},
      {"cache_que_le_tudo_antes", Variavel("ATUALIZADOR_WEB_CACHE_LENTO"),
       [&] { Publica(p1_, servido_); }, 0, "Arquivo Calvorina.exe Atualizado com sucesso!", p1_},
  };
  if (!Variavel("ATUALIZADOR_WEB_CONGELA").empty()) {
    casos.push_back({"servidor_congelado", Variavel("ATUALIZADOR_WEB_CONGELA"),
                     [&] { Publica(p1_, servido_); }, 1,
                     "O servidor parou de responder durante a cópia do Calvorina.exe. A versão "
                     "anterior foi mantida.",
                     p0_});
  }
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const auto& item : fs::directory_iterator(servido_)) fs::remove_all(item.path());
    fs::create_directories(servido_ / "versao");
    fs::create_directories(servido_ / "proxima");
    caso.prepara();
    for (const auto& item : fs::directory_iterator(inst_.Local())) fs::remove(item.path());
    fs::copy_file(p0_, Local());
    Configura(caso.servidor);
    const Rodada rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, caso.texto)) << rodada.saida;
    EXPECT_FALSE(Tem(rodada.saida, "Sanitizer")) << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(caso.instalado))
        << "the program in place is not the one expected\n"
        << rodada.saida;
    EXPECT_TRUE(Iniciou()) << "the program was not started";
    // The program, its backup where one was installed, and the record of what it came from:
    // nothing partial.
    std::size_t outros = 0;
    for (const auto& [nome, bytes] : Conteudo(inst_.Local())) {
      if (nome == "Calvorina.exe") continue;
      // Under the key of plain http://, the record of the signed publication installed.
      if (caso.codigo == 0 &&
          (nome == "Calvorina.exe.origem" || nome == "Calvorina.exe.assinada")) {
        continue;
      }
      EXPECT_TRUE(caso.codigo == 0 && nome.starts_with("Calvorina_")) << nome << " was left behind";
      ++outros;
    }
    EXPECT_EQ(outros, caso.codigo == 0 ? 1U : 0U);
  }
}

// On Linux the proxy is the one of the usual variables: a server whose name does not resolve is
// reached through the proxy that http_proxy names (the tests' relay, in front of nginx), and not
// through it for a name in no_proxy.
TEST_F(Web, ProxyDasVariaveis) {
  if (EmWindows()) GTEST_SKIP() << "on Windows the proxy is the user's configuration";
  const std::string proxy = Variavel("ATUALIZADOR_WEB_ATRASA");
  Publica(p1_, servido_);
  Configura("http://atualizador-sem-nome.invalid/");
  fs::copy_file(p0_, Local());
  Rodada rodada = inst_.Roda({u"/atualizar", u"/silencioso"}, {{"http_proxy", proxy}});
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1_));
  EXPECT_TRUE(Tem(Acessos().back(), "\"GET http://atualizador-sem-nome.invalid/Calvorina.exe "))
      << Acessos().back();

  fs::last_write_time(Local(), fs::file_time_type::clock::now() - 24h);
  rodada = inst_.Roda({u"/atualizar", u"/silencioso"},
                      {{"http_proxy", proxy}, {"no_proxy", "atualizador-sem-nome.invalid"}});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_TRUE(Tem(rodada.saida, "Não foi possível ler o Calvorina.exe no servidor: "))
      << rodada.saida;
}

// A signed publication over plain http://, refused as on a share: no statement (404), another
// key's, an older number than the one installed, an expired one, one past its size, and a
// statement the server refuses (403) or cannot give (503). The program in place kept and started.
TEST_F(Web, AssinadaPelaWebRecusada) {
  const std::string http = Variavel("ATUALIZADOR_WEB_HTTP");
  const auto agora = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const std::string semAssinatura =
      "A publicação do Calvorina.exe no servidor não tem a assinatura da chave das "
      "configurações. Nada foi feito.";
  Publica(p0_, servido_);
  const std::string declaracao0 = LeBytes(servido_ / "Calvorina.exe.assinatura");
  const auto n0 = nucleo::LeDeclaracao(declaracao0).value().declaracao.numero;
  Publica(p1_, servido_);
  const auto n1 = numero_;
  fs::remove(Local());
  Configura(http);
  ASSERT_EQ(Estacao().codigo, std::optional<int>(0));
  ASSERT_TRUE(LeBytes(Local()) == LeBytes(p1_));
  const fs::path p2 = Programa("dois", 2);
  const auto outra = plataforma::GeraParDeChaves();
  ASSERT_TRUE(outra);
  struct Caso {
    const char* nome;
    // The location the server is asked at, under the address.
    std::string caminho;
    fs::path programa;
    // The statement left on the server; nothing for none.
    std::optional<std::string> declaracao;
    std::string texto;
  };
  const std::string declaracao2 = Declaracao(p2);
  const Caso casos[] = {
      {"sem_declaracao", "", p2, std::nullopt,
       "O Calvorina.exe no servidor não tem publicação assinada. Nada foi feito."},
      {"outra_chave", "", p2, Declaracao(p2, outra.valor().privadaPem), semAssinatura},
      {"numero_anterior", "", p0_, declaracao0,
       "A publicação do Calvorina.exe no servidor (número " + std::to_string(n0) +
           ") é anterior à já instalada (número " + std::to_string(n1) + "). Nada foi feito."},
      {"vencida", "", p2, Declaracao(p2, {}, agora - 86400),
       "A publicação do Calvorina.exe no servidor venceu em "},
      {"grande_demais", "", p2,
       declaracao2.substr(0, declaracao2.size() - 1) + std::string(9000, ' ') + "\n",
       semAssinatura},
      // A statement that cannot be read is refused as one that does not verify.
      {"declaracao_proibida", "declaracao-proibida/", p2, declaracao2, semAssinatura},
      {"declaracao_indisponivel", "declaracao-indisponivel/", p2, declaracao2, semAssinatura},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (const auto& item : fs::directory_iterator(servido_)) fs::remove_all(item.path());
    fs::copy_file(caso.programa, servido_ / "Calvorina.exe");
    if (caso.declaracao) EscreveBytes(servido_ / "Calvorina.exe.assinatura", *caso.declaracao);
    Configura(http + caso.caminho);
    const Rodada rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
    ASSERT_FALSE(Linhas(rodada.saida).empty());
    EXPECT_TRUE(Linhas(rodada.saida).back().starts_with(caso.texto)) << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1_)) << "the program in place changed";
    EXPECT_TRUE(Iniciou()) << "the program in place was not started";
  }
}

// A program whose name needs escaping in an address (blanks, a '#', a '%') is asked for by that
// name, escaped, with its signed statement, and installed.
TEST_F(Web, NomeQueSeEscapa) {
  const std::string nome = "Calvorina #2 de 100%.exe";
  fs::copy_file(p1_, servido_ / nome);
  EscreveBytes(servido_ / (nome + ".assinatura"),
               Declaracao(p1_, {}, std::nullopt, plataforma::DeUtf8(nome)));
  Configura(Variavel("ATUALIZADOR_WEB_HTTP"), 2, {}, false, nome);
  const fs::path local = inst_.Local() / nome;
  fs::copy_file(p0_, local);
  const std::size_t antes = Acessos().size();
  const Rodada rodada = inst_.Estacao(local);
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida, "Arquivo " + nome + " Atualizado com sucesso!")) << rodada.saida;
  EXPECT_TRUE(LeBytes(local) == LeBytes(p1_));
  bool pedido = false;
  const auto acessos = Acessos();
  for (std::size_t i = antes; i < acessos.size(); ++i) {
    pedido |= Tem(acessos[i], "GET /Calvorina%20%232%20de%20100%25.exe HTTP");
  }
  EXPECT_TRUE(pedido) << "the file was not asked for by its escaped name";
}

// A web server is only read: publishing to it is refused, and nothing is written anywhere.
TEST_F(Web, PublicarNumEnderecoDaWebRecusa) {
  Configura(Variavel("ATUALIZADOR_WEB_HTTP"));
  const std::string recusa = "é um endereço da web (" + Variavel("ATUALIZADOR_WEB_HTTP") +
                             "), que só se lê; publique no diretório que esse servidor serve";
  // Nothing written anywhere: not on the web server (which takes no writes), nor beside the
  // program, where a web address taken for a path would have put a directory of its name.
  const auto naInstalacao = [&] {
    std::vector<std::string> nomes;
    for (const auto& item : fs::directory_iterator(inst_.Raiz())) {
      if (item.path().filename() != "Atualizador.log") nomes.push_back(item.path().string());
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  };
  const auto antes = naInstalacao();
  for (const std::vector<std::u16string>& comando :
       {std::vector<std::u16string>{u"/publicar", plataforma::TextoDeCaminho(p1_), u"/forcar",
                                    u"/silencioso"},
        std::vector<std::u16string>{u"/voltar", u"/silencioso"},
        std::vector<std::u16string>{u"/versoes", u"/silencioso"}}) {
    SCOPED_TRACE(plataforma::ParaUtf8(comando.front()));
    const bool versoes = comando.front() == u"/versoes";
    Rodada rodada;
    if (versoes && !EmWindows()) {
      // Its refusal goes to the standard error: both streams, as a terminal shows them.
      std::vector<std::u16string> argumentos{u"-c", u"exec \"$0\" \"$@\" 2>&1",
                                             plataforma::TextoDeCaminho(inst_.Programa())};
      argumentos.insert(argumentos.end(), comando.begin(), comando.end());
      rodada = Roda("/bin/sh", argumentos, {}, std::chrono::seconds(60));
    } else {
      rodada = inst_.Roda(comando);
    }
    EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
    // Under Wine the standard error of /versoes is not what the tests read.
    if (versoes && EmWindows()) continue;
    EXPECT_TRUE(Tem(rodada.saida, recusa)) << rodada.saida;
  }
  EXPECT_EQ(Entradas(servido_), 0U);
  EXPECT_EQ(naInstalacao(), antes);
}

}  // namespace
