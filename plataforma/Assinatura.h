#pragma once

// Signatures with ECDSA on the P-256 curve and SHA-256, by the system's own cryptography
// (BCrypt on Windows, OpenSSL's libcrypto elsewhere), in the files openssl reads and writes: the
// private key as PEM PKCS#8, the public key as the DER of its SubjectPublicKeyInfo, a signature
// as the DER of its ECDSA-Sig-Value.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace plataforma {

struct ParDeChaves {
  // "-----BEGIN PRIVATE KEY-----" ..., as `openssl genpkey` writes it.
  std::string privadaPem;
  // The public key's SubjectPublicKeyInfo, DER.
  std::string publicaDer;
};

// A new key pair from the system's random source.
Resultado<ParDeChaves> GeraParDeChaves();
// The public key (DER) of a private key given as PEM PKCS#8; an error when it is not a P-256 key.
Resultado<std::string> PublicaDaPrivada(std::string_view privadaPem);
// The signature (DER) of `dados` by the private key.
Resultado<std::string> Assina(std::string_view privadaPem, std::string_view dados);
// Whether the public key (DER) is a P-256 key that can be used; the reason when it is not.
Resultado<void> ConfereChavePublica(std::string_view publicaDer);
// Whether no one but the file's owner may read it (on Windows, no one but the owner, the system and
// the administrators), as a private key must be kept; the error says who else may, in words that
// follow "pode ser lida por outros usuários".
Resultado<void> SoODonoLe(const std::filesystem::path& caminho);
// Whether `assinatura` (DER) is the key's signature of `dados`. An error only when the key cannot
// be used; a signature that is not one (damaged, another shape) is false.
Resultado<bool> Verifica(std::string_view publicaDer, std::string_view dados,
                         std::string_view assinatura);

// The encodings, written by hand for the one fixed shape each has with this curve (where the
// system has no call for them), bounded and checked byte by byte.
namespace codificacao {

std::string Base64(std::string_view bytes);
// Strict base64 (padding required, no other characters than blanks and line breaks between
// groups); nothing for anything else.
std::optional<std::string> DeBase64(std::string_view texto);
// The base64 of the block between "-----BEGIN `rotulo`-----" and "-----END `rotulo`-----".
std::optional<std::string> DePem(std::string_view texto, std::string_view rotulo);
std::string Pem(std::string_view der, std::string_view rotulo);

using Bytes32 = std::array<std::uint8_t, 32>;
struct PontoP256 {
  Bytes32 x{}, y{};
};
// The SubjectPublicKeyInfo of a P-256 point (91 bytes), and back.
std::string SpkiP256(const PontoP256& ponto);
std::optional<PontoP256> DeSpkiP256(std::string_view der);
// The PKCS#8 of a P-256 private key with its public point (138 bytes, as openssl writes it), and
// back (also without the public point, which is then missing).
std::string Pkcs8P256(const Bytes32& d, const PontoP256& ponto);
struct PrivadaP256 {
  Bytes32 d{};
  std::optional<PontoP256> ponto;
};
std::optional<PrivadaP256> DePkcs8P256(std::string_view der);
// An ECDSA-Sig-Value from r and s (32 bytes each), and back.
std::string AssinaturaDer(const Bytes32& r, const Bytes32& s);
std::optional<std::pair<Bytes32, Bytes32>> DeAssinaturaDer(std::string_view der);

}  // namespace codificacao

}  // namespace plataforma
