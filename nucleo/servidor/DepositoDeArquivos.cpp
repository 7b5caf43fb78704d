/*
 * Keeps a program's files on the server under the digest of their content: each is copied to a
 * temporary name, read back, compared and only then renamed. The work handed to AguardaComPrazo
 * captures copies, never the object, because a call that does not return may outlive it. Prepara
 * makes the directory that Envia writes into, and Tem tells whether Envia is needed at all.
 */
#include "nucleo/servidor/DepositoDeArquivos.h"

#include <utility>
#include <vector>

#include "nucleo/comum/ComPrazo.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/servidor/CopiaDoServidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"

namespace nucleo {

namespace fs = std::filesystem;

std::u16string NomeDoDeposito(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".arquivos";
}

// Uppercase digits are refused, and so is a temporary "<sha256>.enviando", which has 73
// characters; Poda therefore leaves both alone.
bool NomeDeConteudo(std::u16string_view nome) {
  if (nome.size() != 64) return false;
  for (const char16_t c : nome) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

DepositoDeArquivos::DepositoDeArquivos(const std::u16string& nservidor, const std::u16string& F,
                                       std::chrono::seconds prazo, VistaAtualizacao& vista)
    : vista_(vista), F_(F), prazo_(prazo), diretorio_(CaminhoEm(nservidor, NomeDoDeposito(F))) {}

fs::path DepositoDeArquivos::Caminho(const std::string& sha256) const {
  return diretorio_ / plataforma::CaminhoDeTexto(plataforma::DeUtf8(sha256));
}

std::optional<Resultado<void>> DepositoDeArquivos::Prepara() {
  return AguardaComPrazo(
      vista_, [dir = diretorio_](Andamento&) { return plataforma::CriaDiretorio(dir); }, prazo_);
}

// A state that cannot be read counts as absent, so the answer is then to send the content again.
std::optional<bool> DepositoDeArquivos::Tem(const std::string& sha256, std::uint64_t tamanho) {
  return AguardaComPrazo(
      vista_,
      [caminho = Caminho(sha256), tamanho](Andamento&) {
        // Only a regular file of that size: a link or a truncated file under the name is written
        // again.
        const auto estado = plataforma::EstadoDoArquivo(caminho);
        return estado && estado.valor().tamanho == tamanho &&
               static_cast<bool>(plataforma::ArquivoComum(caminho));
      },
      prazo_);
}

std::optional<Resultado<void>> DepositoDeArquivos::Envia(const fs::path& origem,
                                                         const std::string& sha256,
                                                         const std::u16string& copiando) {
  // The temporary name stands in the same directory, so taking the final name is a rename and not
  // another copy.
  const fs::path destino = Caminho(sha256);
  fs::path enviando = destino;
  enviando += u".enviando";
  const auto copiou = CopiaDoServidor(vista_, {origem, enviando, F_, copiando, prazo_, {}, {}});
  // Nothing is cleaned up on a silent server, which would only mean another wait. The next Envia
  // of this content removes the leftover before it copies.
  if (!copiou) return std::nullopt;
  const auto apaga = [&] {
    [[maybe_unused]] const auto apagou = AguardaComPrazo(
        vista_, [enviando](Andamento&) { return plataforma::ApagaArquivo(enviando); }, prazo_);
  };
  if (!*copiou) {
    apaga();
    return Resultado<void>(copiou->erro());
  }
  const auto conferido = AguardaComPrazo(
      vista_,
      [enviando](Andamento& andamento) {
        // Signals at each piece, so that a long read that advances is not taken for silence.
        return plataforma::Sha256DoArquivo(enviando, [&] {
          andamento.Sinal();
          return true;
        });
      },
      prazo_);
  if (!conferido) return std::nullopt;
  // The digest is the caller's, so this catches damage on the way and also an `origem` that
  // changed after it was computed. A copy that cannot be read back is treated alike.
  if (!*conferido || conferido->valor() != sha256) {
    apaga();
    return Resultado<void>(Erro{u"a cópia de " + plataforma::TextoDeCaminho(origem) +
                                u" no servidor não confere com o original"});
  }
  return AguardaComPrazo(
      vista_,
      [enviando, destino](Andamento&) { return plataforma::RenomeiaArquivo(enviando, destino); },
      prazo_);
}

std::size_t DepositoDeArquivos::Poda(const std::set<std::string>& vivos) {
  const auto apagados = AguardaComPrazo(
      vista_,
      [dir = diretorio_, vivos](Andamento& andamento) -> std::size_t {
        const auto nomes = plataforma::ListaDiretorio(dir);
        if (!nomes) return 0;
        std::size_t n = 0;
        for (const auto& nome : nomes.valor()) {
          andamento.Sinal();
          // Skips what is not a content's name before looking at `vivos`, which must hold every
          // digest still in use: whatever else has such a name is deleted.
          if (!NomeDeConteudo(nome) || vivos.contains(plataforma::ParaUtf8(nome))) continue;
          // A file that cannot be deleted is not counted and does not stop the others.
          if (plataforma::ApagaArquivo(dir / plataforma::CaminhoDeTexto(nome))) ++n;
        }
        return n;
      },
      prazo_);
  // Zero also stands for no answer in time, even if some files were deleted by then.
  return apagados.value_or(0);
}

}  // namespace nucleo
