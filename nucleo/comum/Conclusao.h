#pragma once

// How a command ended, in the words every room uses for it: the run's outcome and closing text,
// the log's word for it, and the exit codes of the command line.

#include <string>
#include <string_view>
#include <utility>

#include "plataforma/Resultado.h"

namespace nucleo {

enum class Desfecho {
  Atualizado,
  // The local copy was the server's already; nothing was done.
  JaAtualizado,
  // Refused before anything was touched.
  Recusado,
  // Failed after its checks had passed; the previous version was kept where there was one.
  Falhou,
};

// How a run ended, with its last status line.
struct [[nodiscard]] Conclusao {
  Conclusao(Desfecho d = Desfecho::Recusado, std::u16string t = {})
      : desfecho(d), texto(std::move(t)) {}

  Desfecho desfecho;
  std::u16string texto;
  // The version of the program in place after the run, and that of the server's copy when the run
  // copied it whole ("a.b.c.d"); empty when unknown or when the program has none.
  std::u16string versao;
  std::u16string versaoServidor;
  // The log's word for how it ended, where it says more than the outcome (see Causa).
  std::string_view causa = {};

  explicit operator bool() const {
    return desfecho == Desfecho::Atualizado || desfecho == Desfecho::JaAtualizado;
  }
  // The failure as an error, for the faces that raise it.
  Erro erro() const { return Erro{texto}; }
};

// The log's word for how the run ended: its own, or the outcome's.
std::string_view Causa(const Conclusao& conclusao);
// The log's word for how a publication (or, `voltando`, going back) ended.
std::string_view CausaDaPublicacao(Desfecho desfecho, bool voltando);

// The exit codes.
inline constexpr int kSaidaOk = 0;
inline constexpr int kSaidaFalhou = 1;
inline constexpr int kSaidaNadaFeito = 2;
// With /executar: the program was not started, whatever the run did before.
inline constexpr int kSaidaNaoIniciado = 3;

}  // namespace nucleo
