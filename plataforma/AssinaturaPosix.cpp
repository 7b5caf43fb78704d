// ECDSA P-256 signatures through OpenSSL's libcrypto (loaded at the first key or signature).

#include <openssl/core_names.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "plataforma/Assinatura.h"
#include "plataforma/Libcrypto.h"
#include "plataforma/Posix.h"
#include "plataforma/Texto.h"

namespace plataforma {
namespace {

using posix::Criptografia;

struct ApagaChave {
  void operator()(EVP_PKEY* chave) const { Criptografia().pkey_free(chave); }
};
using Chave = std::unique_ptr<EVP_PKEY, ApagaChave>;
struct ApagaBio {
  void operator()(BIO* bio) const { Criptografia().bio_free(bio); }
};
using Bio = std::unique_ptr<BIO, ApagaBio>;
struct ApagaContexto {
  void operator()(EVP_MD_CTX* contexto) const { Criptografia().md_ctx_free(contexto); }
};
using Contexto = std::unique_ptr<EVP_MD_CTX, ApagaContexto>;

// The library's reason for the last failure, or `padrao`.
Erro ErroDoOpenssl(const char* padrao) {
  const posix::Libcrypto& c = Criptografia();
  const unsigned long codigo = c.err_get_error();
  c.err_clear_error();
  if (codigo == 0) return Erro{DeUtf8(padrao)};
  char texto[256];
  c.err_error_string_n(codigo, texto, sizeof texto);
  return Erro{DeUtf8(std::string(padrao) + " (" + texto + ")")};
}

// Whether the key is an EC key on P-256.
bool EhP256(EVP_PKEY* chave) {
  const posix::Libcrypto& c = Criptografia();
  if (c.pkey_base_id(chave) != EVP_PKEY_EC) return false;
  char curva[64] = {};
  std::size_t n = 0;
  if (c.pkey_utf8_param(chave, OSSL_PKEY_PARAM_GROUP_NAME, curva, sizeof curva, &n) != 1) {
    return false;
  }
  return std::string_view(curva) == "prime256v1" || std::string_view(curva) == "P-256";
}

Resultado<Chave> LePrivada(std::string_view pem) {
  const posix::Libcrypto& c = Criptografia();
  if (!c.carregada) return posix::SemLibcrypto();
  Bio bio(c.bio_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return ErroDoOpenssl("sem memória");
  // A PKCS#8 key without a password; one with a password is refused, never asked for.
  Chave chave(c.pem_read_private(
      bio.get(), nullptr, [](char*, int, int, void*) { return -1; }, nullptr));
  if (!chave) return ErroDoOpenssl("não é uma chave privada PEM");
  if (!EhP256(chave.get())) {
    c.err_clear_error();
    return Erro{u"não é uma chave ECDSA P-256"};
  }
  return chave;
}

Resultado<Chave> LePublica(std::string_view der) {
  const posix::Libcrypto& c = Criptografia();
  if (!c.carregada) return posix::SemLibcrypto();
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  Chave chave(c.d2i_pubkey(nullptr, &bytes, static_cast<long>(der.size())));
  if (!chave || bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    c.err_clear_error();
    return Erro{u"não é uma chave pública (SubjectPublicKeyInfo)"};
  }
  if (!EhP256(chave.get())) {
    c.err_clear_error();
    return Erro{u"não é uma chave ECDSA P-256"};
  }
  return chave;
}

Resultado<std::string> PublicaDer(EVP_PKEY* chave) {
  const posix::Libcrypto& c = Criptografia();
  unsigned char* der = nullptr;
  const int n = c.i2d_pubkey(chave, &der);
  if (n <= 0) return ErroDoOpenssl("a chave pública não pôde ser escrita");
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
  c.crypto_free(der, OPENSSL_FILE, OPENSSL_LINE);
  return bytes;
}

}  // namespace

Resultado<ParDeChaves> GeraParDeChaves() {
  const posix::Libcrypto& c = Criptografia();
  if (!c.carregada) return posix::SemLibcrypto();
  Chave chave(c.keygen(nullptr, nullptr, "EC", "P-256"));
  if (!chave) return ErroDoOpenssl("a chave não pôde ser gerada");
  Bio bio(c.bio_new(c.bio_s_mem()));
  if (!bio ||
      c.pem_write_private(bio.get(), chave.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return ErroDoOpenssl("a chave privada não pôde ser escrita");
  }
  char* dados = nullptr;
  const long n = c.bio_ctrl(bio.get(), BIO_CTRL_INFO, 0, &dados);
  ParDeChaves par;
  par.privadaPem.assign(dados, static_cast<std::size_t>(n));
  auto publica = PublicaDer(chave.get());
  if (!publica) return publica.erro();
  par.publicaDer = std::move(publica).valor();
  return par;
}

Resultado<std::string> PublicaDaPrivada(std::string_view privadaPem) {
  auto chave = LePrivada(privadaPem);
  if (!chave) return chave.erro();
  return PublicaDer(chave.valor().get());
}

Resultado<std::string> Assina(std::string_view privadaPem, std::string_view dados) {
  auto chave = LePrivada(privadaPem);
  if (!chave) return chave.erro();
  const posix::Libcrypto& c = Criptografia();
  Contexto contexto(c.md_ctx_new());
  std::size_t n = 0;
  if (!contexto ||
      c.sign_init(contexto.get(), nullptr, c.sha256(), nullptr, chave.valor().get()) != 1 ||
      c.sign(contexto.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(dados.data()),
             dados.size()) != 1) {
    return ErroDoOpenssl("não foi possível assinar");
  }
  std::string assinatura(n, '\0');
  if (c.sign(contexto.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &n,
             reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) != 1) {
    return ErroDoOpenssl("não foi possível assinar");
  }
  assinatura.resize(n);
  return assinatura;
}

Resultado<void> ConfereChavePublica(std::string_view publicaDer) {
  auto chave = LePublica(publicaDer);
  if (!chave) return chave.erro();
  return {};
}

Resultado<bool> Verifica(std::string_view publicaDer, std::string_view dados,
                         std::string_view assinatura) {
  auto chave = LePublica(publicaDer);
  if (!chave) return chave.erro();
  // Only the one DER shape of a signature: the library would take others too.
  if (!codificacao::DeAssinaturaDer(assinatura)) return false;
  const posix::Libcrypto& c = Criptografia();
  Contexto contexto(c.md_ctx_new());
  if (!contexto ||
      c.verify_init(contexto.get(), nullptr, c.sha256(), nullptr, chave.valor().get()) != 1) {
    return ErroDoOpenssl("não foi possível conferir a assinatura");
  }
  const int certo = c.verify(
      contexto.get(), reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
      reinterpret_cast<const unsigned char*>(dados.data()), dados.size());
  c.err_clear_error();
  return certo == 1;
}

Resultado<void> SoODonoLe(const std::filesystem::path& caminho) {
  struct stat info {};
  if (::stat(caminho.c_str(), &info) != 0) return posix::UltimoErro();
  if ((info.st_mode & 077) == 0) return {};
  char modo[8];
  std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return Erro{u"modo " + DeUtf8(modo), 0};
}

}  // namespace plataforma
