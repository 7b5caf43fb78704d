#pragma once

// The update run's scenarios, one table shared by the core's tests (on both systems) and the
// window's: each sets up a server and a local directory, runs through a face, and checks what the
// run showed and what it left on disk.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nucleo/atualizacao/Atualizacao.h"
#include "nucleo/configuracoes/Configuracoes.h"

// A fault brought about for real during the run.
enum class Falha { Nenhuma, CopiaInterrompida, CopiaLocalPresa };

struct Cenario {
  const char* nome;
  std::u16string arquivo = u"Calvorina.exe";
  // The server's file; nothing for none.
  std::optional<std::string> noServidor = std::string("versao nova");
  // The local copy before the run; nothing for none.
  std::optional<std::string> noLocal = std::nullopt;
  // The helper program runs under the file's name, from the local directory: it is the local copy.
  bool rodando = false;
  // The directory fields' texts, when they are not the two directories.
  std::optional<std::u16string> textoServidor = std::nullopt;
  std::optional<std::u16string> textoLocal = std::nullopt;
  // The backup names of the coming seconds are taken already.
  bool backupsOcupados = false;
  Falha falha = Falha::Nenhuma;

  std::vector<int> barras;
  // The last status line; "{servidor}" and "{local}" stand for the directory texts, "{motivo}" for
  // the system's own words.
  std::u16string ultimo;
  bool sucesso = true;
};

inline std::ostream& operator<<(std::ostream& saida, const Cenario& c) { return saida << c.nome; }

std::vector<Cenario> Cenarios();

// What a face saw of one run.
struct Visto {
  std::vector<int> barras;
  std::vector<std::u16string> textos;
  bool sucesso = false;
  // The failure's text as the face reported it.
  std::u16string erro;
};

// A view that notes what the run shows; `aoBombear` runs at every pump.
class VistaGravada : public nucleo::VistaAtualizacao {
 public:
  void PosicionaBarra(int posicao) override { barras.push_back(posicao); }
  void MostraTexto(std::u16string_view texto) override { textos.emplace_back(texto); }
  void Bombeia() override {
    if (aoBombear) aoBombear();
  }
  std::vector<int> barras;
  std::vector<std::u16string> textos;
  std::function<void()> aoBombear;
};

// Sets the scenario up, runs it with `executa`, and checks the outcome. `esperadoDoErro` turns the
// failure text the run shows into what the face reports.
void ConfereCenario(const Cenario& cenario,
                    const std::function<Visto(const nucleo::Parametros&)>& executa,
                    const std::function<std::u16string(const std::u16string&)>& esperadoDoErro);

// The same second `segundos` later (or earlier), on the local clock's calendar.
plataforma::DataHora Soma(const plataforma::DataHora& quando, long long segundos);
