// The Windows resources linked into the program: its icons and its manifest.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Recursos.h"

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

}  // namespace
