// The file services, the executable's own path and the text conversions of the platform layer.

#include <gtest/gtest.h>

#include <thread>

#include "Sistema.h"
#include "Temporario.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Trava.h"

namespace {

namespace fs = std::filesystem;
using namespace plataforma;

// The two questions exclude each other: a directory is not a file that exists, and a file is not a
// directory. A missing name is a plain no.
TEST(Arquivos, ExisteSoParaArquivos) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "a.exe", "x");
  fs::create_directory(dir / "pasta");
  EXPECT_TRUE(ArquivoExiste(dir / "a.exe"));
  EXPECT_FALSE(ArquivoExiste(dir / "pasta"));
  EXPECT_FALSE(ArquivoExiste(dir / "nada.exe"));
  EXPECT_TRUE(DiretorioExiste(dir / "pasta"));
  EXPECT_FALSE(DiretorioExiste(dir / "a.exe"));
}

// A rename on POSIX systems replaces an existing target without a word, so the refusal has to come
// from RenomeiaArquivo itself.
TEST(Arquivos, RenomeiaSemSubstituir) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "Calvorina.exe", "velho");
  ASSERT_TRUE(RenomeiaArquivo(dir / "Calvorina.exe", dir / "Calvorina_01012026 000000.exe"));
  EXPECT_FALSE(fs::exists(dir / "Calvorina.exe"));
  EXPECT_EQ(LeBytes(dir / "Calvorina_01012026 000000.exe"), "velho");

  // The target name is taken by the first rename. After the refusal both files must hold their old
  // content, so neither the source nor the older copy is lost.
  EscreveBytes(dir / "outro.exe", "outro");
  const auto recusado = RenomeiaArquivo(dir / "outro.exe", dir / "Calvorina_01012026 000000.exe");
  ASSERT_FALSE(recusado);
  EXPECT_FALSE(recusado.erro().descricao.empty());
  EXPECT_EQ(LeBytes(dir / "outro.exe"), "outro");
  EXPECT_EQ(LeBytes(dir / "Calvorina_01012026 000000.exe"), "velho");

  // A missing source is reported as a failure too, even with the target name free.
  EXPECT_FALSE(RenomeiaArquivo(dir / "nada.exe", dir / "algo.exe"));
}

TEST(Arquivos, CopiaSemSubstituir) {
  DiretorioTemporario dir;
  // The 17 bytes beyond 3 MiB leave an incomplete last block for a copy that works in blocks of a
  // power of two, so a lost tail would show.
  std::string conteudo(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats every 251 bytes, a prime, so blocks of a power of two do not line up with
  // it, and one that is skipped, repeated or swapped changes the content.
  for (std::size_t i = 0; i < conteudo.size(); ++i) conteudo[i] = static_cast<char>(i * 31 % 251);
  EscreveBytes(dir / "servidor.exe", conteudo);

  ASSERT_TRUE(CopiaArquivo(dir / "servidor.exe", dir / "local.exe"));
  EXPECT_EQ(LeBytes(dir / "local.exe"), conteudo);

  EscreveBytes(dir / "ocupado.exe", "antigo");
  // A copy must not touch a target that exists: it is refused, and the old content is read back
  // below.
  const auto recusado = CopiaArquivo(dir / "servidor.exe", dir / "ocupado.exe");
  ASSERT_FALSE(recusado);
  EXPECT_FALSE(recusado.erro().descricao.empty());
  EXPECT_EQ(LeBytes(dir / "ocupado.exe"), "antigo");
}

// A directory as the source has to fail like a missing file. In both cases the target must not
// appear, not even empty, since a later step could take it for a finished copy.
TEST(Arquivos, CopiaDeOrigemAusenteNaoDeixaNada) {
  DiretorioTemporario dir;
  fs::create_directory(dir / "pasta");
  for (const char* origem : {"nada.exe", "pasta"}) {
    // Adds the name of the source to any failure in this round, because the checks below are the
    // same for both.
    SCOPED_TRACE(origem);
    EXPECT_FALSE(CopiaArquivo(dir / origem, dir / "local.exe"));
    EXPECT_FALSE(fs::exists(dir / "local.exe"));
  }
}

// The size of a directory is an error and not zero, so a caller cannot mistake it for an empty
// file.
TEST(Arquivos, TamanhoSoDeArquivo) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "a.exe", "12345");
  fs::create_directory(dir / "pasta");
  const auto tamanho = TamanhoArquivo(dir / "a.exe");
  ASSERT_TRUE(tamanho);
  EXPECT_EQ(tamanho.valor(), 5u);
  EXPECT_FALSE(TamanhoArquivo(dir / "pasta"));
  EXPECT_FALSE(TamanhoArquivo(dir / "nada.exe"));
}

// The order matters: the flush needs the file in place, and once it is deleted both a second
// delete and a flush must report failure.
TEST(Arquivos, DescarregaEApaga) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "a.exe", "x");
  EXPECT_TRUE(DescarregaArquivo(dir / "a.exe"));
  EXPECT_TRUE(ApagaArquivo(dir / "a.exe"));
  EXPECT_FALSE(fs::exists(dir / "a.exe"));
  EXPECT_FALSE(ApagaArquivo(dir / "a.exe"));
  EXPECT_FALSE(DescarregaArquivo(dir / "a.exe"));
}

TEST(Executavel, CaminhoCompletoDoProprioPrograma) {
  const auto caminho = CaminhoExecutavel();
  ASSERT_TRUE(caminho);
  EXPECT_TRUE(caminho.valor().is_absolute());
  // The Windows long-path prefix must not be part of the result. The comparison uses native
  // strings, so it compiles with wide and narrow paths alike.
  EXPECT_FALSE(caminho.valor().native().starts_with(CaminhoDeTexto(u"\\\\?\\").native()));
  EXPECT_TRUE(ArquivoExiste(caminho.valor()));
  // This is the name of the test program itself, so renaming its build target means changing this
  // text too.
  EXPECT_EQ(caminho.valor().stem(), "testes_plataforma");

  // The working directory plays no part.
  const auto antes = fs::current_path();
  // The second call runs from another directory and must give the same path. The old one is
  // restored before the assertions, so a failure does not leave the process in the temporary
  // directory.
  DiretorioTemporario dir;
  fs::current_path(dir.caminho());
  const auto depois = CaminhoExecutavel();
  fs::current_path(antes);
  ASSERT_TRUE(depois);
  EXPECT_EQ(depois.valor(), caminho.valor());
}

// The strict conversion gives nothing for such bytes, while DeUtf8 still gives some text, so a
// caller can try the first and fall back.
TEST(Texto, Utf8EstritoRecusaOQueNaoEUtf8) {
  // Each row breaks a different rule of UTF-8: C0 AF is / in two bytes where one is enough, ED A0
  // 80 encodes the surrogate D800, and F4 90 80 80 would be U+110000, one past the last code
  // point.
  const std::pair<const char*, std::string> casos[] = {{"continuacao solta", "a\x80"},
                                                       {"sequencia cortada", "a\xC3"},
                                                       {"forma longa", "\xC0\xAF"},
                                                       {"substituto", "\xED\xA0\x80"},
                                                       {"acima de U+10FFFF", "\xF4\x90\x80\x80"},
                                                       {"byte 1252", "Atualiza\xE7\xE3o"}};
  for (const auto& [nome, bytes] : casos) {
    EXPECT_FALSE(DeUtf8Estrito(bytes)) << nome;
    EXPECT_FALSE(DeUtf8(bytes).empty()) << nome;
  }
}

TEST(Texto, Utf8IdaEVolta) {
  // Covers characters of one, two, three and four bytes in UTF-8. The last, U+1F4BE, takes two
  // units in UTF-16, so a conversion unit by unit would break it.
  const std::u16string texto = u"Atualização \u20AC \U0001F4BE C:\\Sistema";
  EXPECT_EQ(DeUtf8Estrito(ParaUtf8(texto)), texto);
  EXPECT_EQ(TextoDeCaminho(CaminhoDeTexto(texto)), texto);
}

// Each argument reaches a Windows program as it was given, whatever blanks, quotes and backslashes
// it holds; under Wine the system's own parser reads the line back.
TEST(Texto, LinhaDeComandoComoOWindowsLe) {
  const std::pair<std::vector<std::u16string>, std::u16string> casos[] = {
      {{uR"(C:\Programas\Calvorina.exe)"}, uR"(C:\Programas\Calvorina.exe)"},
      {{uR"(C:\Meus Programas\a.exe)", u"x"}, uR"("C:\Meus Programas\a.exe" x)"},
      {{u"p", u""}, uR"(p "")"},
      {{u"p", uR"(a"b)"}, uR"(p "a\"b")"},
      {{u"p", uR"(C:\dir\)"}, uR"(p C:\dir\)"},
      {{u"p", uR"(C:\meu dir\)"}, uR"(p "C:\meu dir\\")"},
      {{u"p", uR"(a\\"b c)"}, uR"(p "a\\\\\"b c")"},
      {{u"p", u"tab\tdentro"}, u"p \"tab\tdentro\""},
  };
  for (const auto& [argumentos, linha] : casos) {
    EXPECT_EQ(ParaUtf8(LinhaDeComando(argumentos)), ParaUtf8(linha));
    // Where ArgumentosDoWindows gives nothing, the comparison of the text above is the whole
    // check.
    if (const auto lidos = ArgumentosDoWindows(LinhaDeComando(argumentos))) {
      EXPECT_EQ(*lidos, argumentos) << ParaUtf8(linha);
    }
  }
}

TEST(Arquivos, AcrescentaEstadoEDuravel) {
  DiretorioTemporario dir;
  const fs::path log = dir / "a.log";
  // Far below any limit: appended, never rotated.
  const auto acrescenta = [&](const fs::path& arquivo, std::string_view linha) {
    return AcrescentaComRodizio(arquivo, linha, 1 << 20, dir / "a.log.1");
  };
  ASSERT_TRUE(acrescenta(log, "um\n"));
  ASSERT_TRUE(acrescenta(log, "dois\n"));
  EXPECT_EQ(LeBytes(log), "um\ndois\n");
  const auto estado = EstadoDoArquivo(log);
  ASSERT_TRUE(estado);
  // Three bytes for the first line and five for the second, counting the line breaks.
  EXPECT_EQ(estado.valor().tamanho, 8u);
  const auto quando = fs::last_write_time(log) - std::chrono::hours(48);
  fs::last_write_time(log, quando);
  const auto antes = EstadoDoArquivo(log).valor().modificado;
  fs::last_write_time(log, quando + std::chrono::seconds(3));
  // The time is in nanoseconds, so three seconds make 3,000,000,000. Comparing a difference leaves
  // the starting point of the clock out of the test.
  EXPECT_EQ(EstadoDoArquivo(log).valor().modificado - antes, 3'000'000'000);
  EXPECT_FALSE(EstadoDoArquivo(dir.caminho()));
  EXPECT_FALSE(EstadoDoArquivo(dir / "nada"));

  ASSERT_TRUE(CriaArquivoDuravel(dir / "r", "x"));
  // Creation is refused when the name is taken, and the first content stays, so of two callers
  // just one can succeed.
  EXPECT_FALSE(CriaArquivoDuravel(dir / "r", "y"));
  EXPECT_EQ(LeArquivo(dir / "r").valor(), "x");
  EXPECT_FALSE(acrescenta(dir.caminho(), "z"));
}

// Two writers that find the log past its limit at once rotate it once: the history moves to
// ".1" whole, and every line of both lands in the new log. Each writer opens the log on its own,
// as two processes (two workstations on a share) do; many rounds, for the race to show.
TEST(Arquivos, RodizioDoLogADoisNaoPerdeLinhas) {
  DiretorioTemporario dir;
  const fs::path log = dir / "a.log";
  const fs::path anterior = dir / "a.log.1";
  constexpr std::uint64_t kLimite = 4096;
  // One byte over the limit, so the first append of each round has to rotate.
  const std::string historia(kLimite + 1, 'h');
  for (int rodada = 0; rodada < 20; ++rodada) {
    // Every round starts from a full log and no previous one, as otherwise the file left by the
    // last round could pass for this one's.
    EscreveBytes(log, historia);
    std::error_code ec;
    fs::remove(anterior, ec);
    const auto escreve = [&](char quem) {
      for (int i = 0; i < 20; ++i) {
        const std::string linha = std::string(1, quem) + std::to_string(i) + "\n";
        EXPECT_TRUE(AcrescentaComRodizio(log, linha, kLimite, anterior));
      }
    };
    std::thread a(escreve, 'a');
    std::thread b(escreve, 'b');
    a.join();
    b.join();
    // The 40 new lines come to 140 bytes, far below the limit. A second rotation would put them in
    // place of the history, and this comparison would fail.
    ASSERT_EQ(LeBytes(anterior), historia) << "round " << rodada;
    const std::string novo = LeBytes(log);
    for (const char quem : {'a', 'b'}) {
      for (int i = 0; i < 20; ++i) {
        const std::string linha = std::string(1, quem) + std::to_string(i) + "\n";
        // The order between the two writers is free, so each line is searched for by itself. The
        // line break in the search keeps a1 from matching inside a11.
        EXPECT_NE(novo.find(linha), std::string::npos) << linha << " lost in round " << rodada;
      }
    }
  }
}

// Tenta has three outcomes: an error, success with no lock because another holds it, and success
// with the lock.
TEST(Trava, SoUmDonoDeCadaVez) {
  DiretorioTemporario dir;
  const fs::path arquivo = dir / "Atualizador.trava";
  auto primeira = Trava::Tenta(arquivo);
  ASSERT_TRUE(primeira);
  // The result and the lock inside it are checked apart, since a successful call may still come
  // back empty-handed.
  ASSERT_TRUE(primeira.valor().has_value());
  auto segunda = Trava::Tenta(arquivo);
  ASSERT_TRUE(segunda);
  EXPECT_FALSE(segunda.valor().has_value());
  // Let go from another thread while a third waits for it, as a second run does.
  std::thread solta([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Moving the lock out of the result makes this thread its owner, and the reset lets it go.
    auto fim = std::move(primeira).valor();
    fim.reset();
  });
  std::optional<Trava> terceira;
  // Tries for about two seconds, 200 times 10 ms, against a release after about 100 ms, which
  // leaves room for a slow machine.
  for (int i = 0; i < 200 && !terceira; ++i) {
    auto tentou = Trava::Tenta(arquivo);
    ASSERT_TRUE(tentou);
    terceira = std::move(tentou).valor();
    if (!terceira) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  solta.join();
  EXPECT_TRUE(terceira.has_value());
  // The lock must be given up before the next check, because letting go is what removes the file.
  terceira.reset();
  EXPECT_FALSE(fs::exists(arquivo)) << "the lock file stayed behind";
  // A directory that is missing is an error and not a lock held by someone else, so a caller does
  // not wait for it in vain.
  EXPECT_FALSE(Trava::Tenta(dir / "sem" / "diretorio"));
}

}  // namespace
