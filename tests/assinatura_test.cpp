// Signatures by the system's own cryptography (BCrypt under Wine, libcrypto on Linux): a known
// answer made by the openssl command line, which both systems must verify; keys made here that
// sign and verify, and refuse what is not theirs; and the hand-written encodings of their fixed
// shapes, taken apart and put together again, and fed damaged bytes.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "plataforma/Assinatura.h"
#include "plataforma/Texto.h"

namespace {

using namespace plataforma;
using namespace plataforma::codificacao;

// Made once with `openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256`, and
// `openssl dgst -sha256 -sign` of kDados.
constexpr std::string_view kPrivada =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgnIkdMNDBttdrm31h\n"
    "WTDGgqXtaXAiiJ/1++riGihdzPuhRANCAAQsBcObafuNE/cvPGuNYpya7gVw5nfy\n"
    "FZJ6WjinkmFZUxRKE1g+e3T6Yuy/glQwN1qX8C4C6ygu25w/pJ/cEHEi\n"
    "-----END PRIVATE KEY-----\n";
constexpr std::string_view kPublica =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAELAXDm2n7jRP3LzxrjWKcmu4FcOZ38hWSelo4p5JhWVMUShNYPnt0+mLsv4"
    "JUMDdal/AuAusoLtucP6Sf3BBxIg==";
constexpr std::string_view kAssinatura =
    "MEUCIDVtAAm0Qo5c2+xDDRXEp3ZvYBdd7j7AuV+D9OtF3ygYAiEAo8C8MSyDrfzql+UM4GhIPoPNI2WwpKBj0RbXMCHk/"
    "4U=";
constexpr std::string_view kDados = "Atualizador: resposta conhecida\n";

std::string D(std::string_view b64) { return DeBase64(b64).value(); }

TEST(Assinatura, RespostaConhecidaDoOpenssl) {
  const std::string publica = D(kPublica);
  ASSERT_TRUE(ConfereChavePublica(publica));
  EXPECT_EQ(PublicaDaPrivada(kPrivada).valor(), publica);
  EXPECT_EQ(Verifica(publica, kDados, D(kAssinatura)).valor(), true);
  // One bit of the data, of the signature, or another key: refused.
  std::string outros(kDados);
  outros[0] ^= 1;
  EXPECT_EQ(Verifica(publica, outros, D(kAssinatura)).valor(), false);
  std::string assinatura = D(kAssinatura);
  assinatura[10] ^= 1;
  EXPECT_EQ(Verifica(publica, kDados, assinatura).valor(), false);
  const auto par = GeraParDeChaves();
  ASSERT_TRUE(par) << plataforma::ParaUtf8(par.erro().descricao);
  EXPECT_EQ(Verifica(par.valor().publicaDer, kDados, D(kAssinatura)).valor(), false);
}

TEST(Assinatura, ChaveNovaAssinaEConfere) {
  const auto par = GeraParDeChaves();
  ASSERT_TRUE(par) << plataforma::ParaUtf8(par.erro().descricao);
  EXPECT_TRUE(par.valor().privadaPem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_EQ(PublicaDaPrivada(par.valor().privadaPem).valor(), par.valor().publicaDer);
  const auto assinatura = Assina(par.valor().privadaPem, kDados);
  ASSERT_TRUE(assinatura) << plataforma::ParaUtf8(assinatura.erro().descricao);
  EXPECT_EQ(Verifica(par.valor().publicaDer, kDados, assinatura.valor()).valor(), true);
  // Signed here with the known key: the known public key verifies it.
  const auto conhecida = Assina(kPrivada, "outro texto");
  ASSERT_TRUE(conhecida);
  EXPECT_EQ(Verifica(D(kPublica), "outro texto", conhecida.valor()).valor(), true);
  // What is not a key is refused, never taken for one.
  EXPECT_FALSE(ConfereChavePublica("nada"));
  EXPECT_FALSE(Assina("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", "x"));
  EXPECT_FALSE(Verifica("nada", kDados, D(kAssinatura)));
}

TEST(Assinatura, CodificacoesDeFormaFixa) {
  // Base64 as openssl's, strictly.
  for (const std::string_view texto : {"", "a", "ab", "abc", "abcd"}) {
    EXPECT_EQ(DeBase64(Base64(texto)), std::string(texto));
  }
  for (const std::string_view ruim : {"A", "AB=C", "A===", "AB==CD==", "AB?=", "QQ=R", "QR=="}) {
    EXPECT_FALSE(DeBase64(ruim)) << ruim;
  }
  // The key's shapes, taken apart and made again, byte for byte.
  const std::string publica = D(kPublica);
  const auto ponto = DeSpkiP256(publica);
  ASSERT_TRUE(ponto);
  EXPECT_EQ(SpkiP256(*ponto), publica);
  const auto privada = DePkcs8P256(DePem(kPrivada, "PRIVATE KEY").value());
  ASSERT_TRUE(privada && privada->ponto);
  EXPECT_EQ(Pem(Pkcs8P256(privada->d, *privada->ponto), "PRIVATE KEY"), kPrivada);
  const auto rs = DeAssinaturaDer(D(kAssinatura));
  ASSERT_TRUE(rs);
  EXPECT_EQ(AssinaturaDer(rs->first, rs->second), D(kAssinatura));

  // Damaged bytes: every one changed, cut or added to, and random ones. A shape is taken only
  // when it is exactly one; what is taken encodes back to the same bytes.
  std::mt19937 sorte(20261217);
  for (const std::string& valido :
       {publica, DePem(kPrivada, "PRIVATE KEY").value(), D(kAssinatura)}) {
    std::vector<std::string> variantes;
    for (std::size_t i = 0; i < valido.size(); ++i) {
      for (const int bit : {0x01, 0x80}) {
        std::string v = valido;
        v[i] = static_cast<char>(v[i] ^ bit);
        variantes.push_back(v);
      }
      variantes.push_back(valido.substr(0, i));
    }
    variantes.push_back(valido + '\0');
    for (int i = 0; i < 2000; ++i) {
      std::string v(sorte() % 160, '\0');
      for (char& c : v) c = static_cast<char>(sorte());
      if (!v.empty()) v[0] = valido[0];
      variantes.push_back(v);
    }
    for (const std::string& v : variantes) {
      if (const auto p = DeSpkiP256(v)) {
        EXPECT_EQ(SpkiP256(*p), v);
      }
      if (const auto p = DePkcs8P256(v); p && p->ponto) {
        EXPECT_EQ(Pkcs8P256(p->d, *p->ponto), v);
      }
      if (const auto a = DeAssinaturaDer(v)) {
        EXPECT_EQ(AssinaturaDer(a->first, a->second), v);
      }
      // The system's own verification takes them as what they are: no crash, and no yes.
      if (valido == D(kAssinatura) && v != valido) {
        EXPECT_NE(Verifica(publica, kDados, v).valor(), true);
      }
    }
  }
}

}  // namespace
