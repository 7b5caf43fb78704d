// Finding and ending the managed program, against real processes: the helper program copied under
// the names of each case and started for real.

#include <gtest/gtest.h>

#include <algorithm>

#include "Filhos.h"
#include "Sistema.h"
#include "Temporario.h"
#include "nucleo/atualizacao/Instancias.h"
#include "plataforma/Plataforma.h"

namespace {

using namespace std::chrono_literals;
using nucleo::AchaProcessos;
using nucleo::ApagaProcessos;

// One name serves twice: the helper is copied to a file called `programa`, and the same text is
// what the search must find. `instancias` is how many children start from that one file.
struct CasoEncerra {
  const char* nome;
  std::u16string programa;
  int instancias;
};

// Without this, a failing case would be printed by gtest as raw bytes instead of its name.
std::ostream& operator<<(std::ostream& saida, const CasoEncerra& caso) {
  return saida << caso.nome;
}

class Encerra : public testing::TestWithParam<CasoEncerra> {};

TEST_P(Encerra, AchaEEncerraTodasAsInstancias) {
  const CasoEncerra& caso = GetParam();
  DiretorioTemporario dir;
  const auto programa = CopiaAuxiliar(dir.caminho(), plataforma::CaminhoDeTexto(caso.programa));
  std::vector<std::unique_ptr<Filho>> filhos;
  for (int i = 0; i < caso.instancias; ++i) filhos.push_back(std::make_unique<Filho>(programa));
  // Counted once the children are running, so whatever the `Filho` objects hold open is in both
  // counts and only what the search and the ending leave behind can make a difference.
  const std::size_t descritores = DescritoresAbertos();

  EXPECT_TRUE(AchaProcessos(caso.programa));
  const auto achados = IdsCom(caso.programa);
  // The list may hold other ids too; the size check on `encerrados` below is what demands an exact
  // number, two for "duas_instancias".
  for (const auto& filho : filhos) EXPECT_TRUE(Contem(achados, filho->Id()));

  auto encerrados = ApagaProcessos(caso.programa);
  ASSERT_EQ(encerrados.size(), filhos.size());
  // An empty result means that none was still running when the wait finished. The children are
  // then asked one by one, as a second witness.
  EXPECT_TRUE(plataforma::EsperaTermino(encerrados, 10s).empty());
  for (const auto& filho : filhos) EXPECT_TRUE(filho->Terminou(10s));
  EXPECT_FALSE(AchaProcessos(caso.programa));

  // The ended processes are still held by this vector; they must be released before the second
  // count, or they would show up as a leak.
  encerrados.clear();
  EXPECT_EQ(DescritoresAbertos(), descritores) << "a descriptor or handle was left open";
}

INSTANTIATE_TEST_SUITE_P(Processos, Encerra,
                         testing::Values(CasoEncerra{"duas_instancias", u"Calvorina.exe", 2},
                                         CasoEncerra{"nome_de_24_caracteres",
                                                     u"CalvorinaAtualizador.exe", 1},
                                         CasoEncerra{"nome_com_branco", u"Calvorina Nova.exe", 1}),
                         [](const auto& p) { return std::string(p.param.nome); });

// Only the whole, exact image name matches: not another letter case, a path, quotes, a part of the
// name, nor another long name that the system might cut to the same first characters.
TEST(Processos, SoONomeExatoEInteiroCasa) {
  DiretorioTemporario dir;
  Filho curto(CopiaAuxiliar(dir.caminho(), "Calvorina.exe"));
  // Shares its first 17 characters with "CalvorinaAtualizador.exe" in the list below, so a
  // comparison cut at 15, as Linux cuts a process's short name, would take one for the other.
  // "CalvorinaAtuali" is exactly those 15.
  Filho longo(CopiaAuxiliar(dir.caminho(), "CalvorinaAtualizacao.exe"));
  const std::u16string caminho = plataforma::TextoDeCaminho(dir / "Calvorina.exe");
  const std::u16string casos[] = {u"calvorina.exe",
                                  u"CALVORINA.EXE",
                                  u"C:\\Sistema\\Calvorina.exe",
                                  caminho,
                                  u"\"Calvorina.exe\"",
                                  u"Calvorina",
                                  u"Calvorina.ex",
                                  u"Calvorina.exe ",
                                  u"CalvorinaAtualizador.exe",
                                  u"CalvorinaAtuali",
                                  u""};
  for (const auto& sPrograma : casos) {
    SCOPED_TRACE(plataforma::ParaUtf8(sPrograma));
    EXPECT_FALSE(AchaProcessos(sPrograma));
    EXPECT_TRUE(ApagaProcessos(sPrograma).empty());
  }
  // A zero wait only asks for the state now: both children outlived every refused name.
  EXPECT_FALSE(curto.Terminou(0ms));
  EXPECT_FALSE(longo.Terminou(0ms));
  // Proves that the refusals above came from the names, not from children that could not be found
  // at all.
  EXPECT_TRUE(AchaProcessos(u"Calvorina.exe"));
  EXPECT_TRUE(AchaProcessos(u"CalvorinaAtualizacao.exe"));
}

TEST(Processos, NadaRodandoNadaAcha) {
  const std::u16string nome = u"NinguemRodaIsto-8f3a.exe";
  EXPECT_FALSE(AchaProcessos(nome));
  EXPECT_TRUE(ApagaProcessos(nome).empty());
}

TEST(Processos, EsperaDizQuemAindaRoda) {
  DiretorioTemporario dir;
  const auto programa = CopiaAuxiliar(dir.caminho(), "CalvorinaEspera.exe");
  Filho filho(programa);
  const auto processos = plataforma::ListaProcessos();
  ASSERT_TRUE(processos);
  std::vector<plataforma::Processo> abertos;
  for (const auto& entrada : processos.valor()) {
    if (entrada.id != filho.Id()) continue;
    auto processo = plataforma::Processo::Abre(entrada);
    ASSERT_TRUE(processo);
    abertos.push_back(std::move(*processo));
  }
  // Guards `front()` below, which needs an element.
  ASSERT_EQ(abertos.size(), 1u);
  // The child does not end by itself here, so the 50 ms run out and its id comes back.
  EXPECT_EQ(plataforma::EsperaTermino(abertos, 50ms), std::vector<std::uint32_t>{filho.Id()});
  ASSERT_TRUE(abertos.front().Termina());
  EXPECT_TRUE(plataforma::EsperaTermino(abertos, 10s).empty());
}

}  // namespace
