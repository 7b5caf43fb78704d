#pragma once

// Reading the shared log into the fleet's table: each workstation's newest line, the last
// publication and the counts. The log is written by every workstation and by anyone who may write
// on the share: it is read as untrusted input, in one pass of bounded pieces, in memory that grows
// with the number of workstations only, and a line that is not the log's is counted, never held.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/relatorio/ColunasDoLog.h"
#include "nucleo/relatorio/Frota.h"

namespace nucleo {

// Reads the log in two rounds over the same bytes. In the first (Pedaco), pieces as they come (a
// line may be split between two): for each workstation only where its newest line is, its date and
// its name. In the second (Recolhe), the bytes of those lines again, from which only they are
// taken.
//
// The first round may be read in parts at once, each by a reader of its own: each is told where its
// part begins (Desde), fed only whole lines that begin in it, closed (FechaParte), and then joined
// to the reader of the part before it, in the log's order (Junta).
class LeitorDoLog {
 public:
  void Desde(std::uint64_t posicao) { posicao_ = posicao; }
  void Pedaco(std::string_view bytes);
  void FechaParte();
  void Junta(LeitorDoLog&& depois);
  // The second round's slices: the lines it takes, cut into at most `n` runs in the log's order,
  // each with the bytes it spans. Slices are read at once, each fed its own bytes only, in order
  // (Recolhe), from `desde` (or from where each of the log's files begins in it).
  struct Recolha {
    std::uint64_t desde = 0;
    std::uint64_t ate = 0;
    // Its lines: its first, the next one to take, and past its last.
    std::size_t de = 0;
    std::size_t proxima = 0;
    std::size_t fim = 0;
    // Where the piece at hand begins.
    std::uint64_t posicao = 0;
  };
  std::vector<Recolha> Recolhas(std::size_t n);
  void Recolhe(Recolha& recolha, std::string_view bytes);
  // Once its bytes are read: which of its lines are still what the first round read there, their
  // columns read once (in the slice's thread).
  void Confere(const Recolha& recolha);
  Frota Conclui();

 private:
  // A line of the piece at hand, its columns read.
  struct Lida {
    std::string_view texto;
    std::uint64_t inicio = 0;
    ColunasDoLog colunas;
    bool legivel = false;
    bool sete = false;
    std::uint64_t hash = 0;
  };
  // A workstation as the first round knows it, in its slot of the table: its name's hash, and
  // where its newest line is and when. A name is told by its hash alone: whoever could make two
  // names collide writes the log, and could as well write the other name.
  struct Vaga {
    // Never 0 for a name (see Chave): 0 is a free slot.
    std::uint64_t hash = 0;
    // Where its last line begins (the high 48 bits) and its length (the low 16: a line the log
    // reads is far shorter).
    std::uint64_t onde = 0;
    // Its last line's date, and the latest among its lines (SegundosDesde2000).
    std::uint32_t quando = 0;
    std::uint32_t maisTarde = 0;
    bool Usada() const { return hash != 0; }
    std::uint64_t Inicio() const { return onde >> 16; }
    std::uint32_t Tamanho() const { return static_cast<std::uint32_t>(onde & 0xFFFF); }
  };
  static std::uint64_t Onde(std::uint64_t inicio, std::size_t tamanho) {
    return inicio << 16 | static_cast<std::uint64_t>(tamanho);
  }
  static constexpr std::size_t kLote = 32;
  struct Lote {
    std::array<Lida, kLote> linhas;
    std::size_t n = 0;
    bool comHash = false;
  };
  Lida& Nova() { return lotes_[atual_].linhas[lotes_[atual_].n]; }
  void Conta();
  void Hashes(Lote& lote);
  void Procuras(const Lote& lote);
  void TomaLote(Lote& lote);
  void Esvazia();
  void Toma(const Lida& lida);
  void Guarda(std::string_view parte);
  void TomaResto();
  Vaga& Procura(std::uint64_t hash, bool& nova);
  // Once the first round is over: the places of the lines the second takes.
  void FimDaPrimeiraVolta();

  // Each workstation, found by name through a flat table of hashes kept at most three quarters
  // full: a log holds far more lines than workstations, and each line is one look there.
  std::vector<Vaga> tabela_;
  std::size_t usadas_ = 0;
  // Lines waiting to be taken in, a few dozen at a time; the batch being filled.
  std::array<Lote, 3> lotes_;
  std::size_t atual_ = 0;
  // Where the piece at hand begins, counted over both rounds' bytes.
  std::uint64_t posicao_ = 0;
  // The start of a line that the next piece ends; `descartando`: it was too long, and the rest of
  // it is skipped.
  std::string resto_;
  std::uint64_t inicioDoResto_ = 0;
  bool descartando_ = false;
  std::string publicacao_;
  // The newest date of all (as SegundosDesde2000 gives them).
  std::int64_t maisNova_ = -1;
  std::array<char, 19> textoDaMaisNova_{};
  std::string versaoPublicada_;
  std::string versaoVista_;
  std::size_t ilegiveis_ = 0;
  // Since the last publication: the refusals for the signature, the name hashes of the
  // workstations that refused (one for each refusal), the last one; those for an expired
  // publication. Before it: the refusals for the signature.
  std::size_t recusas_ = 0;
  std::vector<std::uint64_t> recusaram_;
  std::string recusa_;
  std::size_t vencidas_ = 0;
  std::size_t recusasAntes_ = 0;
  // A publication was among its lines.
  bool publicou_ = false;
  // The second round: where each newest line is, what tells it is still that line, and the lines,
  // in the order of their places.
  struct Alvo {
    std::uint64_t inicio = 0;
    std::uint64_t hash = 0;
    std::uint32_t quando = 0;
    std::uint32_t maisTarde = 0;
    std::uint32_t tamanho = 0;
  };
  std::vector<Alvo> alvos_;
  std::vector<Frota::Estacao> estacoes_;
  std::vector<std::uint8_t> conferidas_;
  bool segundaVolta_ = false;
};

}  // namespace nucleo
