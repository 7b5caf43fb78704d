// The window tests run inside one application object, as the program does.

#include <gtest/gtest.h>

#include "TAplicacao.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // No display is needed, nor used when there is one.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TAplicacao aplicacao(argc, argv);
  Application->Initialize();
  Application->Title = QStringLiteral("Atualizado de Programa");
  return RUN_ALL_TESTS();
}
