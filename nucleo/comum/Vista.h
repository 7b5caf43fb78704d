#pragma once

// What the update run needs of the face that shows it.

#include <string_view>

namespace nucleo {

// A window, or anything else that can show a position from 0 to 10 and a line of text.
class VistaAtualizacao {
 public:
  virtual ~VistaAtualizacao() = default;
  virtual void PosicionaBarra(int posicao) = 0;
  virtual void MostraTexto(std::u16string_view texto) = 0;
  // The copy's progress, as a status line with its percentage; a face that keeps only the stages
  // may let it pass.
  virtual void MostraPercentual(std::u16string_view texto) { MostraTexto(texto); }
  // Lets the face handle whatever is pending (repainting, input) and returns at once.
  virtual void Bombeia() = 0;
  // While the run's work goes on in another thread: blocks until something arrives for the face
  // (input, a repaint, a request of a screen reader) or Desperta is called, handles it, and
  // answers true. A face that cannot wait so answers false at once, and is pumped every few
  // milliseconds instead.
  virtual bool Espera() { return false; }
  // Ends a wait of Espera, or the next one if none is in progress. Called from the run's worker
  // thread, when its work is done and at each new percentage of the copy.
  virtual void Desperta() {}
  // A run begins (true) or has ended (false), for a face that shows it is busy.
  virtual void MarcaAndamento(bool /*emAndamento*/) {}
};

}  // namespace nucleo
