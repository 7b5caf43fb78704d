// The Windows resources linked into the program: its icons, its manifest and its version, read from
// the built Atualizador.exe itself.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "Recursos.h"
#include "VersaoDoAtualizador.h"

namespace {

// The program beside the tests' folder.
std::wstring Programa() {
  wchar_t caminho[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, caminho, MAX_PATH);
  // The first parent_path() drops the test binary's name and the second its folder, so
  // C:\b\tests\t.exe leads to C:\b\Atualizador.exe.
  return (std::filesystem::path(std::wstring(caminho, n)).parent_path().parent_path() /
          L"Atualizador.exe")
      .wstring();
}

// Its resources, loaded as data: nothing of it runs.
class Recursos : public testing::Test {
 protected:
  void SetUp() override {
    modulo_ = LoadLibraryExW(Programa().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(modulo_, nullptr) << "cannot load Atualizador.exe";
  }
  void TearDown() override {
    // The framework calls TearDown even after the assertion in SetUp fails, so the handle may
    // still be null here.
    if (modulo_ != nullptr) FreeLibrary(modulo_);
  }
  std::string Manifesto() const {
    const HRSRC recurso = FindResourceW(modulo_, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    // An absent manifest comes back as an empty string, which the caller has to assert against.
    if (recurso == nullptr) return {};
    const HGLOBAL carregado = LoadResource(modulo_, recurso);
    const auto* dados = static_cast<const char*>(LockResource(carregado));
    // Resource bytes carry no terminating zero, so the length must come from SizeofResource. The
    // copy stays valid after the module is freed.
    return std::string(dados, SizeofResource(modulo_, recurso));
  }
  HMODULE modulo_ = nullptr;
};

TEST_F(Recursos, IconesCarregam) {
  for (const int id : {IDI_APLICACAO, IDI_JANELA}) {
    SCOPED_TRACE(id);
    EXPECT_NE(FindResourceW(modulo_, MAKEINTRESOURCEW(id), RT_GROUP_ICON), nullptr);
    const HICON icone =
        static_cast<HICON>(LoadImageW(modulo_, MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icone, nullptr);
    // Loaded without LR_SHARED, the icon belongs to the caller.
    if (icone != nullptr) DestroyIcon(icone);
  }
}

TEST_F(Recursos, ManifestoPedeOQueOProgramaPrecisa) {
  const std::string manifesto = Manifesto();
  ASSERT_FALSE(manifesto.empty());
  // These are matched as plain text, not parsed as XML: reordering the attributes or changing the
  // spacing in the manifest fails the test.
  for (const char* trecho : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             "PerMonitorV2", "level=\"asInvoker\""}) {
    EXPECT_NE(manifesto.find(trecho), std::string::npos) << trecho;
  }
}

// The version resource carries the project's version, the one /? names.
TEST_F(Recursos, VersaoEhADoProjeto) {
  const std::wstring caminho = Programa();
  DWORD ignorado = 0;
  const DWORD tamanho = GetFileVersionInfoSizeW(caminho.c_str(), &ignorado);
  ASSERT_NE(tamanho, 0u);
  std::string dados(tamanho, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(caminho.c_str(), 0, tamanho, dados.data()));
  VS_FIXEDFILEINFO* fixo = nullptr;
  UINT comprimento = 0;
  // The root block is the fixed, language-independent part. The pointer returned leads into dados,
  // which must outlive its use.
  ASSERT_TRUE(VerQueryValueW(dados.data(), L"\\", reinterpret_cast<void**>(&fixo), &comprimento));
  const std::string versao = std::to_string(HIWORD(fixo->dwFileVersionMS)) + "." +
                             std::to_string(LOWORD(fixo->dwFileVersionMS)) + "." +
                             std::to_string(HIWORD(fixo->dwFileVersionLS)) + "." +
                             std::to_string(LOWORD(fixo->dwFileVersionLS));
  EXPECT_EQ(versao, ATUALIZADOR_VERSAO_RC_TEXTO);
  EXPECT_EQ(versao, std::string(ATUALIZADOR_VERSAO) + ".0");
}

}  // namespace
