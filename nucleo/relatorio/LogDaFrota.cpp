#include "nucleo/relatorio/LogDaFrota.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "nucleo/comum/Causas.h"
#include "nucleo/comum/Conclusao.h"

namespace nucleo {
namespace {

// Lines of a workstation that go back in time by more than this: its clock was ahead.
constexpr std::int64_t kRelogioAdiantado = 3600;

// A workstation's name as the table knows it: its hash, never 0 (a free slot).
std::uint64_t Chave(std::string_view maquina) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(maquina)) | 1;
}

std::string_view Quando(const std::array<char, 19>& quando) {
  return {quando.data(), quando.size()};
}

}  // namespace

void LeitorDoLog::Pedaco(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const fim = p + bytes.size();
  const std::uint64_t base = std::exchange(posicao_, posicao_ + bytes.size());
  const auto onde = [&](const char* q) {
    return base + static_cast<std::uint64_t>(q - bytes.data());
  };
  if (!resto_.empty() || descartando_) {
    // The line the previous piece began, taken in before the lines after it.
    const auto* quebra =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fim - p)));
    Guarda(std::string_view(p, static_cast<std::size_t>((quebra ? quebra : fim) - p)));
    if (quebra == nullptr) return;
    TomaResto();
    p = quebra + 1;
  }
  // One pass over the bytes, eight at a look, cutting each line at its tabs as they are found.
  const char* linha = p;
  const char* campo = p;
  PartesDoLog partes;
  std::size_t n = 0;
  const auto separador = [&](const char* q) {
    if (n < kColunasDoLog) partes[n] = std::string_view(campo, static_cast<std::size_t>(q - campo));
    ++n;
    campo = q + 1;
    if (*q == '\t') return;
    Lida& lida = Nova();
    lida.texto = std::string_view(linha, static_cast<std::size_t>(q - linha));
    lida.inicio = onde(linha);
    lida.legivel = lida.texto.size() <= kLinhaMaxima + 1 && n <= kColunasDoLog &&
                   MontaColunas(partes, n, lida.colunas, lida.sete);
    Conta();
    linha = campo;
    n = 0;
  };
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kUns = 0x0101010101010101ULL;
    constexpr std::uint64_t kBaixos = 0x7F7F7F7F7F7F7F7FULL;
    // The high bit of each byte that is zero, and of no other.
    const auto zeros = [&](std::uint64_t x) { return ~(((x & kBaixos) + kBaixos) | x | kBaixos); };
    for (; fim - p >= 8; p += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, 8);
      for (std::uint64_t achados = zeros(w ^ (kUns * '\t')) | zeros(w ^ (kUns * '\n'));
           achados != 0; achados &= achados - 1) {
        separador(p + (std::countr_zero(achados) >> 3));
      }
    }
  }
  for (; p < fim; ++p) {
    if (*p == '\t' || *p == '\n') separador(p);
  }
  Esvazia();
  // It ends in the next piece.
  if (linha < fim) {
    inicioDoResto_ = onde(linha);
    Guarda(std::string_view(linha, static_cast<std::size_t>(fim - linha)));
  }
}

void LeitorDoLog::TomaResto() {
  if (descartando_) {
    ++ilegiveis_;
  } else {
    Esvazia();
    Lida& lida = Nova();
    lida.texto = resto_;
    lida.inicio = inicioDoResto_;
    lida.legivel = SeparaColunas(resto_, lida.colunas, lida.sete);
    ++lotes_[atual_].n;
    Esvazia();
  }
  resto_.clear();
  descartando_ = false;
}

// A line too long to be the log's is given up as soon as it is: never held whole.
void LeitorDoLog::Guarda(std::string_view parte) {
  if (descartando_) return;
  if (resto_.size() + parte.size() > kLinhaMaxima + 1) {
    descartando_ = true;
    resto_.clear();
    resto_.shrink_to_fit();
    return;
  }
  resto_.append(parte);
}

// Lines a few dozen at a time: the places they will look up asked of the memory first (the slot
// in the table, then the workstation it names, then that one's line), so that the looks do not
// wait for the memory one after another.
// Lines go through stages, a batch at a time: their hashes, and their slots in the table asked of
// the memory; then, two batches later, taken in: the memory has had that time to answer, and the
// looks do not wait for it one after another.
void LeitorDoLog::Conta() {
  if (++lotes_[atual_].n < kLote) return;
  Hashes(lotes_[atual_]);
  Lote& antigo = lotes_[(atual_ + 1) % lotes_.size()];
  TomaLote(antigo);
  atual_ = (atual_ + 1) % lotes_.size();
}

void LeitorDoLog::Hashes(Lote& lote) {
  const std::size_t mascara = tabela_.empty() ? 0 : tabela_.size() - 1;
  for (std::size_t i = 0; i < lote.n; ++i) {
    Lida& lida = lote.linhas[i];
    if (!lida.legivel) continue;
    lida.hash = Chave(lida.colunas.maquina);
    if (mascara != 0) __builtin_prefetch(&tabela_[lida.hash & mascara]);
  }
  lote.comHash = true;
}

void LeitorDoLog::TomaLote(Lote& lote) {
  if (!lote.comHash) Hashes(lote);
  for (std::size_t i = 0; i < lote.n; ++i) Toma(lote.linhas[i]);
  lote.n = 0;
  lote.comHash = false;
}

// Every line waiting is taken in, the oldest first: the piece they are in is about to go.
void LeitorDoLog::Esvazia() {
  for (std::size_t k = 1; k <= lotes_.size(); ++k) TomaLote(lotes_[(atual_ + k) % lotes_.size()]);
}

void LeitorDoLog::Toma(const Lida& lida) {
  if (lida.texto.empty() || lida.texto == "\r") return;
  if (!lida.legivel) {
    ++ilegiveis_;
    return;
  }
  const ColunasDoLog& colunas = lida.colunas;
  const std::string_view quando = colunas.quando;
  const std::uint32_t segundo = SegundosDesde2000(quando);
  if (std::int64_t{segundo} >= maisNova_) {
    maisNova_ = segundo;
    std::copy(quando.begin(), quando.end(), textoDaMaisNova_.begin());
  }
  // Everything here goes by the log's order, never by a line's date: a workstation whose clock is
  // ahead dates its lines wrongly, but appends them where they come.
  const bool publicacao = DePublicacao(colunas);
  // What the server holds: for a workstation, the version of the copy it took; for a publication,
  // the version in place after it.
  const std::string_view doServidor = publicacao ? colunas.versao : colunas.versaoServidor;
  if (lida.sete && !doServidor.empty()) {
    (publicacao ? versaoPublicada_ : versaoVista_).assign(doServidor);
  }
  if (publicacao) {
    // A publication refused did nothing: the last publication is the last that did something.
    // What was refused before it, it may have mended.
    if (colunas.codigo != kSaidaNadaFeito) {
      publicacao_.assign(lida.texto);
      recusasAntes_ += recusas_;
      recusas_ = 0;
      recusaram_.clear();
      recusa_.clear();
      vencidas_ = 0;
      publicou_ = true;
    }
    return;
  }
  if (colunas.codigo != kSaidaOk) {
    const std::string_view c = CausaDaRecusa(colunas);
    if (causa::DeAssinatura(c)) {
      ++recusas_;
      recusaram_.push_back(lida.hash);
      recusa_.assign(lida.texto);
    }
    if (c == causa::kRecusadoValidade) ++vencidas_;
  }
  // The last line wins.
  bool nova = false;
  Vaga& registro = Procura(lida.hash, nova);
  registro.quando = segundo;
  registro.maisTarde = nova ? segundo : std::max(registro.maisTarde, segundo);
  registro.onde = Onde(lida.inicio, lida.texto.size());
}

void LeitorDoLog::FechaParte() {
  if (!resto_.empty() || descartando_) TomaResto();
  Esvazia();
}

void LeitorDoLog::Junta(LeitorDoLog&& depois) {
  // Its lines came after: each of its workstations' last line is the last.
  for (const Vaga& vaga : depois.tabela_) {
    if (!vaga.Usada()) continue;
    bool nova = false;
    Vaga& registro = Procura(vaga.hash, nova);
    registro.maisTarde = nova ? vaga.maisTarde : std::max(registro.maisTarde, vaga.maisTarde);
    registro.quando = vaga.quando;
    registro.onde = vaga.onde;
  }
  if (depois.maisNova_ >= maisNova_) {
    maisNova_ = depois.maisNova_;
    textoDaMaisNova_ = depois.textoDaMaisNova_;
  }
  if (!depois.versaoPublicada_.empty()) versaoPublicada_ = std::move(depois.versaoPublicada_);
  if (!depois.versaoVista_.empty()) versaoVista_ = std::move(depois.versaoVista_);
  ilegiveis_ += depois.ilegiveis_;
  if (depois.publicou_) {
    // What came before its last publication, here and there, it may have mended.
    publicacao_ = std::move(depois.publicacao_);
    recusasAntes_ += recusas_ + depois.recusasAntes_;
    recusas_ = depois.recusas_;
    recusaram_ = std::move(depois.recusaram_);
    recusa_ = std::move(depois.recusa_);
    vencidas_ = depois.vencidas_;
    publicou_ = true;
  } else {
    recusas_ += depois.recusas_;
    recusaram_.insert(recusaram_.end(), depois.recusaram_.begin(), depois.recusaram_.end());
    if (!depois.recusa_.empty()) recusa_ = std::move(depois.recusa_);
    vencidas_ += depois.vencidas_;
  }
  // Its table is no longer needed: the memory goes at once, not when the last part is joined.
  depois = LeitorDoLog();
}

LeitorDoLog::Vaga& LeitorDoLog::Procura(std::uint64_t hash, bool& nova) {
  if (4 * (usadas_ + 1) > 3 * tabela_.size()) {
    std::vector<Vaga> maior(std::max<std::size_t>(1024, 2 * tabela_.size()));
    for (const Vaga& vaga : tabela_) {
      if (!vaga.Usada()) continue;
      std::size_t j = vaga.hash & (maior.size() - 1);
      while (maior[j].Usada()) j = (j + 1) & (maior.size() - 1);
      maior[j] = vaga;
    }
    tabela_.swap(maior);
  }
  std::size_t i = hash & (tabela_.size() - 1);
  for (; tabela_[i].Usada(); i = (i + 1) & (tabela_.size() - 1)) {
    if (tabela_[i].hash == hash) {
      nova = false;
      return tabela_[i];
    }
  }
  ++usadas_;
  tabela_[i].hash = hash;
  nova = true;
  return tabela_[i];
}

void LeitorDoLog::FimDaPrimeiraVolta() {
  if (std::exchange(segundaVolta_, true)) return;
  if (!resto_.empty() || descartando_) TomaResto();
  // The second round takes the lines in the order they stand.
  alvos_.reserve(usadas_);
  for (const Vaga& vaga : tabela_) {
    if (vaga.Usada()) {
      alvos_.push_back({vaga.Inicio(), vaga.hash, vaga.quando, vaga.maisTarde, vaga.Tamanho()});
    }
  }
  tabela_.clear();
  tabela_.shrink_to_fit();
  std::sort(alvos_.begin(), alvos_.end(),
            [](const Alvo& a, const Alvo& b) { return a.inicio < b.inicio; });
  estacoes_.resize(alvos_.size());
  conferidas_.assign(alvos_.size(), 0);
}

std::vector<LeitorDoLog::Recolha> LeitorDoLog::Recolhas(std::size_t n) {
  FimDaPrimeiraVolta();
  std::vector<Recolha> recolhas;
  n = std::clamp<std::size_t>(n, 1, std::max<std::size_t>(alvos_.size(), 1));
  for (std::size_t k = 0; k < n && !alvos_.empty(); ++k) {
    const std::size_t de = alvos_.size() * k / n;
    const std::size_t ate = alvos_.size() * (k + 1) / n;
    if (de == ate) continue;
    const Alvo& ultimo = alvos_[ate - 1];
    recolhas.push_back(
        {alvos_[de].inicio, ultimo.inicio + ultimo.tamanho, de, de, ate, alvos_[de].inicio});
  }
  return recolhas;
}

void LeitorDoLog::Recolhe(Recolha& recolha, std::string_view bytes) {
  const std::uint64_t base = std::exchange(recolha.posicao, recolha.posicao + bytes.size());
  while (recolha.proxima < recolha.fim) {
    const Alvo& registro = alvos_[recolha.proxima];
    std::string& linha = estacoes_[recolha.proxima].linha;
    const std::uint64_t daqui = registro.inicio + linha.size();
    if (daqui >= base + bytes.size()) return;
    // Its bytes were not there to read again (a file cut short between the rounds): it stays
    // partial, and is not its workstation's.
    if (daqui < base) {
      ++recolha.proxima;
      continue;
    }
    if (linha.empty()) linha.reserve(registro.tamanho);
    const std::size_t falta = registro.tamanho - linha.size();
    const auto inicio = static_cast<std::size_t>(daqui - base);
    const std::size_t n = std::min(falta, bytes.size() - inicio);
    linha.append(bytes.substr(inicio, n));
    if (n < falta) return;
    ++recolha.proxima;
  }
}

void LeitorDoLog::Confere(const Recolha& recolha) {
  // A line that is no longer what the first round read there (the log written over in between)
  // is not its workstation's.
  const auto mesma = [&](std::size_t i) {
    Frota::Estacao& e = estacoes_[i];
    const auto colunas = LeLinhaDoLog(e.linha);
    if (!colunas || Chave(colunas->maquina) != alvos_[i].hash ||
        SegundosDesde2000(colunas->quando) != alvos_[i].quando) {
      return false;
    }
    const auto onde = [&](std::string_view parte) {
      return static_cast<std::uint16_t>(parte.data() - e.linha.data());
    };
    const auto depois = [&](std::string_view parte) {
      return static_cast<std::uint16_t>(onde(parte) + parte.size() + 1);
    };
    // A line of five columns has none after its text, one of seven none after the versions.
    const bool sete = colunas->versaoServidor.data() != nullptr;
    const bool oito = colunas->causa.data() != nullptr;
    const std::uint16_t fimDoTexto = depois(colunas->texto);
    const std::uint16_t fimDasVersoes = sete ? depois(colunas->versaoServidor) : fimDoTexto;
    e.cortes = {onde(colunas->quando),
                onde(colunas->maquina),
                onde(colunas->usuario),
                depois(colunas->usuario),
                onde(colunas->texto),
                sete ? onde(colunas->versao) : fimDoTexto,
                sete ? onde(colunas->versaoServidor) : fimDoTexto,
                fimDasVersoes,
                oito ? depois(colunas->causa) : fimDasVersoes};
    e.codigo = colunas->codigo;
    e.relogioAdiantado =
        std::int64_t{alvos_[i].maisTarde} - std::int64_t{alvos_[i].quando} > kRelogioAdiantado;
    return true;
  };
  for (std::size_t i = recolha.de; i < recolha.fim; ++i) conferidas_[i] = mesma(i) ? 1 : 0;
}

Frota LeitorDoLog::Conclui() {
  FimDaPrimeiraVolta();
  Frota frota;
  frota.publicacao = std::move(publicacao_);
  frota.versaoServidor = std::move(versaoPublicada_.empty() ? versaoVista_ : versaoPublicada_);
  frota.ilegiveis = ilegiveis_;
  frota.recusasPorAssinatura = recusas_;
  frota.recusasPorValidade = vencidas_;
  frota.recusasAntes = recusasAntes_;
  std::sort(recusaram_.begin(), recusaram_.end());
  frota.estacoesQueRecusaram = static_cast<std::size_t>(
      std::unique(recusaram_.begin(), recusaram_.end()) - recusaram_.begin());
  frota.ultimaRecusa = std::move(recusa_);
  std::size_t fica = 0;
  for (std::size_t i = 0; i < estacoes_.size(); ++i) {
    if (conferidas_[i] != 0) {
      if (fica != i) estacoes_[fica] = std::move(estacoes_[i]);
      ++fica;
    } else {
      ++frota.ilegiveis;
    }
  }
  estacoes_.resize(fica);
  conferidas_ = {};
  alvos_.clear();
  alvos_.shrink_to_fit();
  Classifica(frota, std::move(estacoes_), Quando(textoDaMaisNova_));
  estacoes_.clear();
  return frota;
}

}  // namespace nucleo
