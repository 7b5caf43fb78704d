// The copy where the kernel's copy_file_range stops part way, as it may on CIFS, NFS and FUSE
// mounts: this test program puts its own copy_file_range before the C library's (the platform
// layer is linked into it), which copies the first MiB for real and then fails as those mounts do.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "Temporario.h"
#include "plataforma/Copia.h"

namespace {

// 0: every call goes to the C library; -1: calls after the first answer 0 (an early end);
// otherwise calls after the first fail with this errno.
std::atomic<int> falhaDepoisDoPrimeiro{0};
std::atomic<int> chamadas{0};

}  // namespace

extern "C" ssize_t copy_file_range(int entrada, off64_t* inicioEntrada, int saida,
                                   off64_t* inicioSaida, size_t tamanho,
                                   unsigned int flags) noexcept {
  using Real = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "copy_file_range"));
  const int falha = falhaDepoisDoPrimeiro.load();
  if (falha == 0) return real(entrada, inicioEntrada, saida, inicioSaida, tamanho, flags);
  if (++chamadas > 1) {
    if (falha < 0) return 0;
    errno = falha;
    return -1;
  }
  return real(entrada, inicioEntrada, saida, inicioSaida, std::min<size_t>(tamanho, 1 << 20),
              flags);
}

namespace {

TEST(Arquivos, CopiaTerminaOndeOCopyFileRangeParou) {
  const DiretorioTemporario dir;
  std::string conteudo((3 << 20) + 12345, '\0');
  for (std::size_t i = 0; i < conteudo.size(); ++i)
    conteudo[i] = static_cast<char>(i * 7 + i / 4096);
  EscreveBytes(dir / "origem", conteudo);
  const struct {
    const char* nome;
    int falha;
  } casos[] = {
      {"fim_antecipado", -1}, {"EXDEV", EXDEV}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EINVAL", EINVAL}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove(dir / "destino");
    chamadas = 0;
    falhaDepoisDoPrimeiro = caso.falha;
    const auto copiou = plataforma::CopiaArquivo(dir / "origem", dir / "destino");
    falhaDepoisDoPrimeiro = 0;
    ASSERT_TRUE(copiou) << copiou.erro().codigo;
    EXPECT_GE(chamadas.load(), 2) << "the kernel's copy was not the one stopped";
    EXPECT_TRUE(LeBytes(dir / "destino") == conteudo) << "the copy differs from its source";
  }
}

}  // namespace
