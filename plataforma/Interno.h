#pragma once

// What the shared part of the platform layer asks of each system's own part.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plataforma/Alca.h"
#include "plataforma/Resultado.h"

namespace plataforma {
struct RespostaHttp;
}

namespace plataforma::interno {

// A file opened for reading, shared with whoever writes, renames or deletes it meanwhile; an
// invalid handle when it cannot be opened.
Alca AbreParaLer(const std::filesystem::path& caminho);
// Moves the file's reading to `posicao` bytes from its start.
Resultado<void> PoeEm(const Alca& arquivo, std::uint64_t posicao);
// Reads at most `n` bytes: how many came (0 at the end).
Resultado<std::size_t> LeAte(const Alca& arquivo, char* destino, std::size_t n);
// The same from `posicao`, leaving the handle's own position alone: several threads may read one
// handle at once.
Resultado<std::size_t> LeEm(const Alca& arquivo, std::uint64_t posicao, char* destino,
                            std::size_t n);

// How long an append waits for the log's lock, which anyone who may open the log can hold; and
// the error of a lock held longer than that.
inline constexpr std::chrono::milliseconds kEsperaDoLog{2000};
inline Erro LogTravado() { return Erro{u"ele está travado por outro processo há mais de 2 s", 0}; }

// One request under way in a system's web library, counted while it lives so that the process
// lets it stop before it ends (EncerraPedidos); none (false) once the process is ending.
class PedidoEmCurso {
 public:
  PedidoEmCurso();
  ~PedidoEmCurso();
  PedidoEmCurso(const PedidoEmCurso&) = delete;
  PedidoEmCurso& operator=(const PedidoEmCurso&) = delete;
  explicit operator bool() const { return conta_; }

 private:
  bool conta_ = false;
};
// The decimal number that is the whole of `texto` (a status, a length), or nothing.
std::optional<std::uint64_t> InteiroHttp(std::string_view texto);
// Content-Range's value read into `resposta`: "bytes A-B/TOTAL" (a part), or "bytes */TOTAL" (a
// range refused: the file's size alone).
void LeFaixa(std::string_view valor, RespostaHttp& resposta);

// Whether the process is ending: every request under way stops at its next callback.
bool Encerrando();
// What a system's requests keep between them (libcurl's handles), let go once the process is
// ending and none is under way.
void LiberaPedidos();

// One attempt at starting a program (IniciaPrograma), and whether its failure is of a moment: the
// file held by whoever wrote or scans it, the system short of resources. Such a start is tried
// again.
Resultado<void> IniciaUmaVez(const std::filesystem::path& programa,
                             std::span<const std::u16string> argumentos,
                             const std::filesystem::path& diretorio);
bool FalhaPassageira(const Erro& erro);

// What a digest reads, a block at a time: how many bytes it put in the block (0 at the end); and
// the SHA-256 of what it reads, of `maximo` bytes at most (see Sha256DoArquivo).
using LeitorDoResumo = std::function<Resultado<std::size_t>(unsigned char* bloco, std::size_t n)>;
Resultado<std::string> Sha256De(const LeitorDoResumo& le, const std::function<bool()>& aCadaBloco,
                                std::uint64_t maximo);

// Ends this process at once, as if it had been killed: nothing is flushed, no handler runs.
[[noreturn]] void TerminaJa(int codigo);

}  // namespace plataforma::interno
