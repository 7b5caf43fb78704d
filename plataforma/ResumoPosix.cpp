// SHA-256 on POSIX systems, through OpenSSL's EVP interface (libcrypto, loaded at the first
// digest).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "plataforma/Interno.h"
#include "plataforma/Libcrypto.h"
#include "plataforma/Posix.h"
#include "plataforma/Resumo.h"

namespace plataforma {

using namespace posix;

namespace {

// Hashes the file in one pass through a single 1 MiB buffer: each block read feeds the OpenSSL
// context, and the final digest is spelled out in hexadecimal. A failed system call returns the
// last system error, a failed OpenSSL step one fixed message. The context is freed by its own
// pointer on every return.
std::string Hexadecimal(const unsigned char* bytes, unsigned n) {
  constexpr char kDigitos[] = "0123456789abcdef";
  std::string texto;
  for (unsigned i = 0; i < n; ++i) {
    texto += kDigitos[bytes[i] >> 4];
    texto += kDigitos[bytes[i] & 15];
  }
  return texto;
}

Erro ErroDoResumo() { return Erro{u"o resumo SHA-256 não pôde ser calculado"}; }

}  // namespace

namespace interno {

Resultado<std::string> Sha256De(const LeitorDoResumo& le, const std::function<bool()>& aCadaBloco,
                                std::uint64_t maximo) {
  const Libcrypto& c = Criptografia();
  if (!c.carregada) return SemLibcrypto();
  const std::unique_ptr<EVP_MD_CTX, decltype(c.md_ctx_free)> contexto(c.md_ctx_new(),
                                                                      c.md_ctx_free);
  if (!contexto || c.digest_init(contexto.get(), c.sha256(), nullptr) != 1) {
    return ErroDoResumo();
  }
  std::vector<unsigned char> bloco(std::size_t{1} << 20);
  for (std::uint64_t lidos = 0; lidos < maximo;) {
    const auto pede =
        static_cast<std::size_t>(std::min<std::uint64_t>(bloco.size(), maximo - lidos));
    const auto n = le(bloco.data(), pede);
    if (!n) return n.erro();
    if (n.valor() == 0) break;
    lidos += n.valor();
    if (c.digest_update(contexto.get(), bloco.data(), n.valor()) != 1) return ErroDoResumo();
    if (aCadaBloco && !aCadaBloco()) return ParadoAntes();
  }
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned tamanho = 0;
  if (c.digest_final(contexto.get(), resumo, &tamanho) != 1) return ErroDoResumo();
  return Hexadecimal(resumo, tamanho);
}

}  // namespace interno

Erro ParadoAntes() { return Erro{u"a leitura foi interrompida", 0}; }

Resultado<std::string> Sha256DoArquivo(const std::filesystem::path& caminho,
                                       const std::function<bool()>& aCadaBloco,
                                       std::uint64_t maximo) {
  if (!Criptografia().carregada) return SemLibcrypto();
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valida()) return UltimoErro();
  const auto le = [&](unsigned char* bloco, std::size_t n) -> Resultado<std::size_t> {
    for (;;) {
      const ssize_t lidos = ::read(Fd(fd), bloco, n);
      if (lidos < 0 && errno == EINTR) continue;
      if (lidos < 0) return UltimoErro();
      return static_cast<std::size_t>(lidos);
    }
  };
  return interno::Sha256De(le, aCadaBloco, maximo);
}

}  // namespace plataforma
