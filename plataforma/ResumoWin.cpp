// SHA-256 on Windows, through the system's BCrypt.

#include <windows.h>
// After windows.h, which it needs.

#include <algorithm>
#include <vector>

#include "plataforma/Adiadas.h"
#include "plataforma/Interno.h"
#include "plataforma/Resumo.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;

namespace {

// Hashes the file block by block with BCrypt: the file is opened first, then the provider, then
// the hash object, which takes each block before the callback is asked whether to go on. File
// calls report the last system error; BCrypt calls return their own status, which goes into the
// message and the error's code.
constexpr char kDigitos[] = "0123456789abcdef";

Erro ErroDoBcrypt(NTSTATUS status) {
  std::u16string codigo = u"0x";
  // Eight digits, highest first; the cast to unsigned keeps sign bits out of the shifts. Status
  // 0xC0000008 starts with "c" and ends with "8".
  for (int i = 28; i >= 0; i -= 4) codigo += kDigitos[(static_cast<ULONG>(status) >> i) & 15];
  return Erro{u"o resumo SHA-256 não pôde ser calculado (BCrypt " + codigo + u")",
              static_cast<std::int64_t>(status)};
}

}  // namespace

namespace interno {

Resultado<std::string> Sha256De(const LeitorDoResumo& le, const std::function<bool()>& aCadaBloco,
                                std::uint64_t maximo) {
  BCRYPT_ALG_HANDLE algoritmo = nullptr;
  // Without bcrypt.dll, as the system says of a library it cannot find.
  if (!win::BCrypt().carregada) return ErroDoBcrypt(static_cast<NTSTATUS>(0xC0000135L));
  if (const NTSTATUS s =
          win::BCrypt().OpenAlgorithmProvider(&algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
      s < 0) {
    return ErroDoBcrypt(s);
  }
  struct Fecha {
    BCRYPT_ALG_HANDLE algoritmo;
    BCRYPT_HASH_HANDLE resumo = nullptr;
    ~Fecha() {
      if (resumo != nullptr) win::BCrypt().DestroyHash(resumo);
      win::BCrypt().CloseAlgorithmProvider(algoritmo, 0);
    }
  } fecha{algoritmo};
  if (const NTSTATUS s =
          win::BCrypt().CreateHash(algoritmo, &fecha.resumo, nullptr, 0, nullptr, 0, 0);
      s < 0) {
    return ErroDoBcrypt(s);
  }
  std::vector<unsigned char> bloco(std::size_t{1} << 20);
  for (std::uint64_t total = 0; total < maximo;) {
    const auto pede =
        static_cast<std::size_t>(std::min<std::uint64_t>(bloco.size(), maximo - total));
    const auto lidos = le(bloco.data(), pede);
    if (!lidos) return lidos.erro();
    if (lidos.valor() == 0) break;
    total += lidos.valor();
    if (const NTSTATUS s = win::BCrypt().HashData(fecha.resumo, bloco.data(),
                                                  static_cast<ULONG>(lidos.valor()), 0);
        s < 0) {
      return ErroDoBcrypt(s);
    }
    if (aCadaBloco && !aCadaBloco()) return ParadoAntes();
  }
  unsigned char resumo[32];
  if (const NTSTATUS s = win::BCrypt().FinishHash(fecha.resumo, resumo, sizeof resumo, 0); s < 0) {
    return ErroDoBcrypt(s);
  }
  std::string texto;
  for (const unsigned char b : resumo) {
    texto += kDigitos[b >> 4];
    texto += kDigitos[b & 15];
  }
  return texto;
}

}  // namespace interno

Erro ParadoAntes() { return Erro{u"a leitura foi interrompida", 0}; }

Resultado<std::string> Sha256DoArquivo(const std::filesystem::path& caminho,
                                       const std::function<bool()>& aCadaBloco,
                                       std::uint64_t maximo) {
  const Alca arquivo =
      AlcaDe(CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!arquivo.Valida()) return UltimoErro();
  const auto le = [&](unsigned char* bloco, std::size_t n) -> Resultado<std::size_t> {
    DWORD lidos = 0;
    if (!ReadFile(H(arquivo), bloco, static_cast<DWORD>(n), &lidos, nullptr)) return UltimoErro();
    return static_cast<std::size_t>(lidos);
  };
  return interno::Sha256De(le, aCadaBloco, maximo);
}

}  // namespace plataforma
