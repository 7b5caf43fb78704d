// A program's version, read from its version resource: the system's reading (under Wine, the real
// Win32 call) and our own reader of PE files, on real programs built with windres, cut short,
// pointed astray and mutated at random.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Sistema.h"
#include "Temporario.h"
#include "Versoes.h"
#include "plataforma/Programa.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"
#include "plataforma/Versao.h"

namespace {

namespace fs = std::filesystem;

// Our reader over bytes in memory, failing the case if it ever asks for a byte past them.
std::optional<plataforma::Versao> DaMemoria(const std::string& bytes) {
  return plataforma::VersaoDePe(
      bytes.size(), [&](std::uint64_t inicio, std::span<std::uint8_t> destino) {
        EXPECT_LE(inicio + destino.size(), bytes.size()) << "read past the end at " << inicio;
        if (inicio + destino.size() > bytes.size()) return false;
        std::memcpy(destino.data(), bytes.data() + inicio, destino.size());
        return true;
      });
}

std::string Texto(const std::optional<plataforma::Versao>& versao) {
  return versao ? plataforma::ParaUtf8(plataforma::TextoDaVersao(*versao)) : "(none)";
}

// The file's version as the program reads it from the disk: on Windows the system's own call, which
// must agree with our reader; on Linux our reader again, so only the fixture's known answer is
// worth comparing with (its version, where what is left `podeTerVersao`, or none).
void ConfereComOSistema(const std::optional<plataforma::Versao>& doArquivo,
                        const std::optional<plataforma::Versao>& nosso, bool podeTerVersao) {
  if (EmWindows()) {
    EXPECT_EQ(Texto(doArquivo), Texto(nosso)) << "the system's call disagrees with ours";
  } else {
    EXPECT_TRUE(!doArquivo || (podeTerVersao && Texto(doArquivo) == "2.5.0.0")) << Texto(doArquivo);
  }
}

std::uint32_t U32(const std::string& b, std::size_t i) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[i + k]);
  return v;
}
void PoeU32(std::string& b, std::size_t i, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[i + k] = static_cast<char>(v >> (8 * k));
}

class Versoes : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto motivo = SemProgramasDeVersao(); !motivo.empty()) GTEST_SKIP() << motivo;
  }
  DiretorioTemporario dir_;
};

TEST_F(Versoes, ProgramasReaisComESemVersao) {
  struct Caso {
    const char* nome;
    const char* esperado;
  };
  const Caso casos[] = {
      {"v2_4_1_0", "2.4.1.0"},
      {"v2_5_0_0", "2.5.0.0"},
      {"duas_linguas", "65535.0.7.65534"},
      {"sem_recurso", "(none)"},
      // Other resources, and a version block under another name than the one programs use.
      {"outros_recursos", "(none)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const fs::path programa = ProgramaDeVersao(caso.nome);
    EXPECT_EQ(Texto(plataforma::VersaoDoArquivo(programa)), caso.esperado);
    EXPECT_EQ(Texto(DaMemoria(LeBytes(programa))), caso.esperado);
  }
  // Files that are no Windows program at all.
  EscreveBytes(dir_ / "script.exe", "#!/bin/sh\necho versao 2.5.0.0\n");
  EscreveBytes(dir_ / "vazio.exe", "");
  EscreveBytes(dir_ / "mz.exe", "MZ");
  for (const fs::path& arquivo :
       {dir_ / "script.exe", dir_ / "vazio.exe", dir_ / "mz.exe", dir_ / "nao-existe.exe",
        dir_.caminho(), plataforma::CaminhoExecutavel().valor()}) {
    SCOPED_TRACE(arquivo.string());
    EXPECT_EQ(Texto(plataforma::VersaoDoArquivo(arquivo)), "(none)");
  }
}

// Cut short anywhere, a program has its version only when the whole of it was kept; on Windows the
// system's call agrees with ours.
TEST_F(Versoes, ProgramaCortado) {
  const std::string inteiro = LeBytes(ProgramaDeVersao("v2_5_0_0"));
  const std::size_t pe = U32(inteiro, 0x3C);
  std::vector<std::size_t> cortes = {0,
                                     1,
                                     2,
                                     0x3C,
                                     0x3F,
                                     0x40,
                                     pe,
                                     pe + 3,
                                     pe + 4,
                                     pe + 23,
                                     pe + 24,
                                     pe + 24 + 112,
                                     pe + 24 + 112 + 24};
  for (std::size_t c = 512; c < inteiro.size(); c += 512) cortes.push_back(c);
  cortes.push_back(inteiro.size() - 1);
  for (const std::size_t corte : cortes) {
    SCOPED_TRACE(corte);
    const std::string cortado = inteiro.substr(0, corte);
    const auto nosso = DaMemoria(cortado);
    EXPECT_TRUE(!nosso || Texto(nosso) == "2.5.0.0");
    EscreveBytes(dir_ / "cortado.exe", cortado);
    ConfereComOSistema(plataforma::VersaoDoArquivo(dir_ / "cortado.exe"), nosso, true);
  }
}

// Offsets that point past the end, or back into the directory they came from.
TEST_F(Versoes, DeslocamentosForaDoArquivoOuEmCirculo) {
  const std::string inteiro = LeBytes(ProgramaDeVersao("v2_5_0_0"));
  const std::size_t pe = U32(inteiro, 0x3C);
  const std::size_t opcional = pe + 24;
  const std::size_t recursos = opcional + 112 + 16;
  const std::uint32_t rvaRecursos = U32(inteiro, recursos);
  // Where the resource directory lies in the file: in the section that holds its address.
  const std::size_t secoes = opcional + (static_cast<unsigned char>(inteiro[pe + 20]) |
                                         static_cast<unsigned char>(inteiro[pe + 21]) << 8);
  std::size_t raiz = 0;
  for (std::size_t s = secoes; s + 40 <= inteiro.size(); s += 40) {
    const std::uint32_t va = U32(inteiro, s + 12);
    if (rvaRecursos >= va && rvaRecursos < va + U32(inteiro, s + 16)) {
      raiz = U32(inteiro, s + 20) + (rvaRecursos - va);
      break;
    }
  }
  ASSERT_NE(raiz, 0u) << "no section holds the resources";
  struct Caso {
    const char* nome;
    std::size_t onde;
    std::uint32_t valor;
    // Whether what is left may still lead to the version.
    bool podeTerVersao = false;
  };
  // The root's first entry by number: the version's type (16), the lowest the program has.
  const std::size_t tipo = raiz + 16 + 8 * (U32(inteiro, raiz + 12) & 0xFFFF);
  ASSERT_EQ(U32(inteiro, tipo), 16u);
  const Caso casos[] = {
      {"cabecalho_pe_fora", 0x3C, 0xFFFFFFF0},
      {"cabecalho_pe_no_fim", 0x3C, static_cast<std::uint32_t>(inteiro.size() - 2)},
      {"recursos_fora", recursos, 0xFFFFFF00},
      {"tamanho_do_cabecalho_opcional_enorme", pe + 20,
       (U32(inteiro, pe + 20) & 0xFFFF0000) | 0xFFFF},
      {"secoes_demais", pe + 4, (U32(inteiro, pe + 4) & 0xFFFF) | 0xFFFF0000, true},
      {"entradas_demais", raiz + 12, 0xFFFFFFFF},
      // The type's entry leads back to the root: the walk goes three levels and no further.
      {"tipo_aponta_para_a_raiz", tipo + 4, 0x80000000},
      {"tipo_aponta_para_fora", tipo + 4, 0xFFFFFFF0},
      {"tipo_aponta_para_um_dado", tipo + 4, 0x00000010},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::string alterado = inteiro;
    ASSERT_LE(caso.onde + 4, alterado.size());
    PoeU32(alterado, caso.onde, caso.valor);
    const auto nosso = DaMemoria(alterado);
    EXPECT_TRUE(!nosso || (caso.podeTerVersao && Texto(nosso) == "2.5.0.0")) << Texto(nosso);
    EscreveBytes(dir_ / "alterado.exe", alterado);
    ConfereComOSistema(plataforma::VersaoDoArquivo(dir_ / "alterado.exe"), nosso,
                       caso.podeTerVersao);
  }
}

// Thousands of programs with a few bytes changed at random: the reader answers a version or none,
// and never reads past the file (the sanitizers watch the rest).
TEST_F(Versoes, MutacoesAoAcaso) {
  const std::string inteiro = LeBytes(ProgramaDeVersao("v2_5_0_0"));
  std::mt19937 aleatorio(20261217);
  const std::size_t cabecalhos = std::min<std::size_t>(inteiro.size(), 1024);
  for (int i = 0; i < 5000; ++i) {
    std::string mutado = inteiro;
    const int quantos = 1 + static_cast<int>(aleatorio() % 8);
    for (int k = 0; k < quantos; ++k) {
      // Mostly the headers and the section table, where the offsets are; sometimes anywhere.
      const std::size_t onde =
          aleatorio() % 4 == 0 ? aleatorio() % mutado.size() : aleatorio() % cabecalhos;
      mutado[onde] = static_cast<char>(aleatorio());
    }
    if (aleatorio() % 16 == 0) mutado.resize(aleatorio() % mutado.size());
    const auto versao = DaMemoria(mutado);
    if (HasFailure()) {
      ADD_FAILURE() << "mutation " << i;
      return;
    }
    (void)versao;
  }
}

// The system's SHA-256 on known contents: nothing, a few bytes, and more than one block of the
// reading (1 MiB).
TEST(Resumo, Sha256DoArquivo) {
  const DiretorioTemporario dir;
  const struct {
    std::string conteudo;
    const char* esperado;
  } casos[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string((3 << 20) + 5, 'a'),
       "aff2c7498aae939dfb2fb1dc6c0c83fa3708b069428e51338801af7f5dc2bf0f"},
  };
  for (const auto& caso : casos) {
    EscreveBytes(dir / "arquivo", caso.conteudo);
    const auto resumo = plataforma::Sha256DoArquivo(dir / "arquivo");
    ASSERT_TRUE(resumo) << plataforma::ParaUtf8(resumo.erro().descricao);
    EXPECT_EQ(resumo.valor(), caso.esperado);
  }
  EXPECT_FALSE(plataforma::Sha256DoArquivo(dir / "nao-existe"));
}

}  // namespace
