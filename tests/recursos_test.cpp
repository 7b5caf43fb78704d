// The Windows resources linked into the program: its icons and its manifest.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Recursos.h"
#include "VersaoDoAtualizador.h"

namespace {

std::string Manifesto() {
  const HRSRC recurso = FindResourceW(nullptr, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
  if (recurso == nullptr) return {};
  const HGLOBAL carregado = LoadResource(nullptr, recurso);
  const auto* dados = static_cast<const char*>(LockResource(carregado));
  return std::string(dados, SizeofResource(nullptr, recurso));
}

TEST(Recursos, IconesCarregam) {
  for (const int id : {IDI_APLICACAO, IDI_JANELA}) {
    SCOPED_TRACE(id);
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_GROUP_ICON), nullptr);
    const HICON icone = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icone, nullptr);
    if (icone != nullptr) DestroyIcon(icone);
  }
}

TEST(Recursos, ManifestoPedeOQueOProgramaPrecisa) {
  const std::string manifesto = Manifesto();
  ASSERT_FALSE(manifesto.empty());
  for (const char* trecho : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             "PerMonitorV2", "level=\"asInvoker\""}) {
    EXPECT_NE(manifesto.find(trecho), std::string::npos) << trecho;
  }
}

// The version resource carries the project's version, the one /? names.
TEST(Recursos, VersaoEhADoProjeto) {
  wchar_t caminho[MAX_PATH];
  ASSERT_NE(GetModuleFileNameW(nullptr, caminho, MAX_PATH), 0u);
  DWORD ignorado = 0;
  const DWORD tamanho = GetFileVersionInfoSizeW(caminho, &ignorado);
  ASSERT_NE(tamanho, 0u);
  std::string dados(tamanho, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(caminho, 0, tamanho, dados.data()));
  VS_FIXEDFILEINFO* fixo = nullptr;
  UINT comprimento = 0;
  ASSERT_TRUE(VerQueryValueW(dados.data(), L"\\", reinterpret_cast<void**>(&fixo), &comprimento));
  const std::string versao = std::to_string(HIWORD(fixo->dwFileVersionMS)) + "." +
                             std::to_string(LOWORD(fixo->dwFileVersionMS)) + "." +
                             std::to_string(HIWORD(fixo->dwFileVersionLS)) + "." +
                             std::to_string(LOWORD(fixo->dwFileVersionLS));
  EXPECT_EQ(versao, ATUALIZADOR_VERSAO_RC_TEXTO);
  EXPECT_EQ(versao, std::string(ATUALIZADOR_VERSAO) + ".0");
}

}  // namespace
