#include <vector>

#include "TAplicacao.h"
#include "nucleo/comandos/Desassistida.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"
#include "uPrincipal.h"

int main(int argc, char* argv[]) {
  std::vector<std::u16string> argumentos;
  for (int i = 1; i < argc; ++i) argumentos.push_back(plataforma::DeUtf8(argv[i]));
  // Help, a refused command line and a silent run end here, before any GUI object exists.
  const nucleo::Partida partida = nucleo::Comeca(
      argumentos,
      [](nucleo::Aviso aviso, std::u16string_view texto, bool /*silencioso*/) {
        aviso == nucleo::Aviso::Ajuda ? plataforma::EscreveNaSaida(texto)
                                      : plataforma::EscreveNoErro(texto);
      },
      // A silent run needs no display: nothing is asked of the window system for it.
      nucleo::PedeSilencio(argumentos) || plataforma::HaTela());
  if (partida.codigo) return plataforma::Encerra(*partida.codigo);

  TAplicacao aplicacao(argc, argv);
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->Title = QStringLiteral("Atualizado de Programa");
  Application->CreateForm(frmPrincipal);
  if (partida.reparo) frmPrincipal->MostraTexto(*partida.reparo);
  if (partida.opcoes.atualizar || partida.opcoes.publicar || partida.opcoes.voltar) {
    frmPrincipal->AtualizaAoAbrir(partida.opcoes);
  }
  return plataforma::Encerra(Application->Run());
}
