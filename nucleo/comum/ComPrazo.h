#pragma once

// Work on the server, which may stop answering: done on a thread that owns everything it touches,
// so that the run can give it up at its deadline and go on while a call stuck on the share has not
// returned. A thread given up is left to end alone, whenever the system lets its call return; it
// then finds nobody waiting and ends, harming nothing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/Vista.h"
#include "plataforma/Programa.h"

namespace nucleo {

// What the work and whoever waits for it share: its signs of life, whether it was given up, and
// whether it has answered.
class Andamento {
 public:
  using Relogio = std::chrono::steady_clock;

  Andamento() : sinal_(Relogio::now().time_since_epoch().count()) {}
  virtual ~Andamento() = default;

  // A sign of life from the work (a piece of the copy); `acorda` wakes whoever waits, for what
  // they should show at once.
  void Sinal(bool acorda = false) {
    sinal_ = Relogio::now().time_since_epoch().count();
    if (acorda) mudou_.notify_all();
  }
  // Wakes whoever waits, for what they should show at once, with no sign of life.
  void Acorda() { mudou_.notify_all(); }
  // How long since the work began or last gave a sign of life.
  Relogio::duration SemSinalHa() const {
    return Relogio::now() - Relogio::time_point(Relogio::duration(sinal_.load()));
  }
  // True once whoever waited has given the work up: it should stop where it can.
  bool Desistiu() const { return desistiu_; }

  // What the work tells as it goes, read by whoever waits: the copy's percentage, -1 before the
  // first piece.
  std::atomic<int> percentual{-1};
  // True while the work copies; false while it makes single calls.
  std::atomic<bool> copiando{false};

  // What the work threw instead of answering; thrown again by LancaExcecao.
  void DeixaExcecao(std::exception_ptr excecao) {
    {
      const std::lock_guard<std::mutex> guarda(trava_);
      excecao_ = std::move(excecao);
      pronta_ = true;
    }
    mudou_.notify_all();
  }
  void LancaExcecao() {
    std::exception_ptr excecao;
    {
      const std::lock_guard<std::mutex> guarda(trava_);
      excecao = std::exchange(excecao_, nullptr);
    }
    if (excecao) std::rethrow_exception(excecao);
  }
  // True once the work has answered or thrown.
  bool Pronta() {
    const std::lock_guard<std::mutex> guarda(trava_);
    return pronta_;
  }
  void Desiste() { desistiu_ = true; }
  // Waits for the work's answer, a sign of life given with `acorda`, the end of the wait or
  // `limite`; false once the wait has ended.
  template <class Duracao>
  bool EsperaMudanca(Duracao limite) {
    std::unique_lock<std::mutex> guarda(trava_);
    if (!encerrada_) mudou_.wait_for(guarda, limite);
    return !encerrada_;
  }
  // Ends the wait, and whoever waits in EsperaMudanca with it.
  void Encerra() {
    {
      const std::lock_guard<std::mutex> guarda(trava_);
      encerrada_ = true;
    }
    mudou_.notify_all();
  }

 protected:
  std::atomic<Relogio::rep> sinal_;
  std::atomic<bool> desistiu_{false};
  std::mutex trava_;
  std::condition_variable mudou_;
  std::exception_ptr excecao_;
  bool pronta_ = false;
  bool encerrada_ = false;
};

// The work's answer, where the thread that did it leaves it.
template <class R>
class Entrega : public Andamento {
 public:
  void Deixa(R r) {
    {
      const std::lock_guard<std::mutex> guarda(trava_);
      resultado_.emplace(std::move(r));
      pronta_ = true;
    }
    mudou_.notify_all();
  }
  // The work's answer, once it has come.
  std::optional<R> Toma() {
    const std::lock_guard<std::mutex> guarda(trava_);
    return std::exchange(resultado_, std::nullopt);
  }

 private:
  std::optional<R> resultado_;
};

// How often the face wakes, at least, while it waits with a deadline: often enough for a count of
// seconds and a deadline kept to within a quarter of a second.
inline constexpr std::chrono::milliseconds kVoltaComPrazo{250};

// Starts `trabalho` on a detached thread that owns it and `andamento`; what it throws is left in
// `andamento`.
void IniciaComPrazo(std::shared_ptr<Andamento> andamento, std::function<void()> trabalho);
// The face's side of the wait: woken at every sign of life and at least every kVoltaComPrazo, it
// runs `aCadaVolta` (false: give the work up) until the work has answered. What the work threw is
// thrown here; the work is given up whenever this returns or throws.
void EsperaComPrazo(VistaAtualizacao& vista, const std::shared_ptr<Andamento>& andamento,
                    const std::function<bool()>& aCadaVolta);

// Runs `trabalho(andamento)` on a thread of its own, which must own everything it uses (take it by
// value): it may outlive this call. The face goes on handling its events, woken at every sign of
// life given with `acorda` and at least every kVoltaComPrazo. At each wake `aCadaVolta(andamento)`
// runs on the face's thread and answers whether to go on waiting. Answers what the work answered,
// or nothing when it was given up. A thread the system refuses (std::system_error), or whatever the
// work throws, is thrown here, on the face's thread; the work, if it started, is then given up.
template <class Trabalho, class Volta>
auto AguardaComPrazo(VistaAtualizacao& vista, Trabalho trabalho, Volta aCadaVolta) {
  using R = std::invoke_result_t<Trabalho&, Andamento&>;
  auto entrega = std::make_shared<Entrega<R>>();
  IniciaComPrazo(entrega, [entrega = entrega.get(), trabalho = std::move(trabalho)]() mutable {
    entrega->Deixa(trabalho(*entrega));
  });
  EsperaComPrazo(vista, entrega, [&] { return aCadaVolta(static_cast<Andamento&>(*entrega)); });
  return entrega->Toma();
}

// A piece of work whose calls on the server have `prazo` to answer.
template <class Trabalho>
auto AguardaComPrazo(VistaAtualizacao& vista, Trabalho trabalho, std::chrono::seconds prazo) {
  return AguardaComPrazo(vista, std::move(trabalho), [prazo](const Andamento& andamento) {
    return andamento.SemSinalHa() < prazo;
  });
}

}  // namespace nucleo
