// ECDSA P-256 signatures through OpenSSL's libcrypto.

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "plataforma/Assinatura.h"
#include "plataforma/Posix.h"
#include "plataforma/Texto.h"

namespace plataforma {
namespace {

struct ApagaChave {
  void operator()(EVP_PKEY* chave) const { EVP_PKEY_free(chave); }
};
using Chave = std::unique_ptr<EVP_PKEY, ApagaChave>;
struct ApagaBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, ApagaBio>;
struct ApagaContexto {
  void operator()(EVP_MD_CTX* contexto) const { EVP_MD_CTX_free(contexto); }
};
using Contexto = std::unique_ptr<EVP_MD_CTX, ApagaContexto>;

// The library's reason for the last failure, or `padrao`.
Erro ErroDoOpenssl(const char* padrao) {
  const unsigned long codigo = ERR_get_error();
  ERR_clear_error();
  if (codigo == 0) return Erro{DeUtf8(padrao)};
  char texto[256];
  ERR_error_string_n(codigo, texto, sizeof texto);
  return Erro{DeUtf8(std::string(padrao) + " (" + texto + ")")};
}

// Whether the key is an EC key on P-256.
bool EhP256(EVP_PKEY* chave) {
  if (EVP_PKEY_base_id(chave) != EVP_PKEY_EC) return false;
  char curva[64] = {};
  std::size_t n = 0;
  if (EVP_PKEY_get_utf8_string_param(chave, OSSL_PKEY_PARAM_GROUP_NAME, curva, sizeof curva, &n) !=
      1) {
    return false;
  }
  return std::string_view(curva) == "prime256v1" || std::string_view(curva) == "P-256";
}

Resultado<Chave> LePrivada(std::string_view pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return ErroDoOpenssl("sem memória");
  // A PKCS#8 key without a password; one with a password is refused, never asked for.
  Chave chave(PEM_read_bio_PrivateKey(
      bio.get(), nullptr, [](char*, int, int, void*) { return -1; }, nullptr));
  if (!chave) return ErroDoOpenssl("não é uma chave privada PEM");
  if (!EhP256(chave.get())) {
    ERR_clear_error();
    return Erro{u"não é uma chave ECDSA P-256"};
  }
  return chave;
}

Resultado<Chave> LePublica(std::string_view der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  Chave chave(d2i_PUBKEY(nullptr, &bytes, static_cast<long>(der.size())));
  if (!chave || bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    ERR_clear_error();
    return Erro{u"não é uma chave pública (SubjectPublicKeyInfo)"};
  }
  if (!EhP256(chave.get())) {
    ERR_clear_error();
    return Erro{u"não é uma chave ECDSA P-256"};
  }
  return chave;
}

Resultado<std::string> PublicaDer(EVP_PKEY* chave) {
  unsigned char* der = nullptr;
  const int n = i2d_PUBKEY(chave, &der);
  if (n <= 0) return ErroDoOpenssl("a chave pública não pôde ser escrita");
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

Resultado<ParDeChaves> GeraParDeChaves() {
  Chave chave(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!chave) return ErroDoOpenssl("a chave não pôde ser gerada");
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), chave.get(), nullptr, nullptr, 0, nullptr,
                                       nullptr) != 1) {
    return ErroDoOpenssl("a chave privada não pôde ser escrita");
  }
  char* dados = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &dados);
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
  Contexto contexto(EVP_MD_CTX_new());
  std::size_t n = 0;
  if (!contexto ||
      EVP_DigestSignInit(contexto.get(), nullptr, EVP_sha256(), nullptr, chave.valor().get()) !=
          1 ||
      EVP_DigestSign(contexto.get(), nullptr, &n,
                     reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) != 1) {
    return ErroDoOpenssl("não foi possível assinar");
  }
  std::string assinatura(n, '\0');
  if (EVP_DigestSign(contexto.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &n,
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
  Contexto contexto(EVP_MD_CTX_new());
  if (!contexto || EVP_DigestVerifyInit(contexto.get(), nullptr, EVP_sha256(), nullptr,
                                        chave.valor().get()) != 1) {
    return ErroDoOpenssl("não foi possível conferir a assinatura");
  }
  const int certo = EVP_DigestVerify(
      contexto.get(), reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
      reinterpret_cast<const unsigned char*>(dados.data()), dados.size());
  ERR_clear_error();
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
