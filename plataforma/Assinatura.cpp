// The encodings of keys and signatures with the P-256 curve, each in the one shape it has.

#include <algorithm>
#include <cstring>

#include "plataforma/Assinatura.h"

namespace plataforma::codificacao {
namespace {

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The AlgorithmIdentifier of an EC public key on P-256 (id-ecPublicKey, prime256v1).
constexpr std::uint8_t kAlgoritmo[] = {0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a,
                                       0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}
std::string Bytes(const std::uint8_t* bytes, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes), n);
}
std::string Bytes(const Bytes32& bytes) { return Bytes(bytes.data(), bytes.size()); }
Bytes32 Le32(std::string_view der, std::size_t onde) {
  Bytes32 b{};
  std::memcpy(b.data(), der.data() + onde, b.size());
  return b;
}

std::string Algoritmo() { return Bytes(kAlgoritmo, sizeof kAlgoritmo); }
// "03 42 00 04 X Y": the public point as a BIT STRING.
std::string Ponto(const PontoP256& ponto) {
  return Bytes({0x03, 0x42, 0x00, 0x04}) + Bytes(ponto.x) + Bytes(ponto.y);
}

// A positive INTEGER of at most 32 bytes, in its minimal encoding, into 32 bytes.
std::optional<Bytes32> Inteiro(std::string_view& der) {
  if (der.size() < 3 || static_cast<std::uint8_t>(der[0]) != 0x02) return std::nullopt;
  const std::size_t n = static_cast<std::uint8_t>(der[1]);
  if (n == 0 || n > 33 || der.size() < 2 + n) return std::nullopt;
  std::string_view valor = der.substr(2, n);
  const auto primeiro = static_cast<std::uint8_t>(valor[0]);
  if (primeiro & 0x80) return std::nullopt;  // negative
  if (primeiro == 0) {
    // A leading zero only where the next byte's high bit needs it.
    if (n == 1 || !(static_cast<std::uint8_t>(valor[1]) & 0x80)) return std::nullopt;
    valor.remove_prefix(1);
  }
  if (valor.size() > 32) return std::nullopt;
  Bytes32 b{};
  std::memcpy(b.data() + (32 - valor.size()), valor.data(), valor.size());
  der.remove_prefix(2 + n);
  return b;
}

std::string Inteiro(const Bytes32& valor) {
  std::size_t inicio = 0;
  while (inicio < 31 && valor[inicio] == 0) ++inicio;
  std::string corpo(reinterpret_cast<const char*>(valor.data()) + inicio, 32 - inicio);
  if (static_cast<std::uint8_t>(corpo[0]) & 0x80) corpo.insert(corpo.begin(), '\0');
  return Bytes({0x02, static_cast<std::uint8_t>(corpo.size())}) + corpo;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  std::string texto;
  texto.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t grupo = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      grupo = grupo << 8 | (j < n ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      texto += j <= n ? kAlfabeto[(grupo >> (18 - 6 * j)) & 63] : '=';
    }
  }
  return texto;
}

std::optional<std::string> DeBase64(std::string_view texto) {
  std::string bytes;
  std::uint32_t grupo = 0;
  int n = 0;
  int iguais = 0;
  for (const char c : texto) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') {
      if (n != 0) return std::nullopt;
      continue;
    }
    int valor = 0;
    if (c == '=') {
      if (n < 2) return std::nullopt;
      ++iguais;
    } else {
      if (iguais > 0) return std::nullopt;
      const char* onde = std::strchr(kAlfabeto, c);
      if (onde == nullptr || c == '\0') return std::nullopt;
      valor = static_cast<int>(onde - kAlfabeto);
    }
    grupo = grupo << 6 | static_cast<std::uint32_t>(valor);
    if (++n == 4) {
      const int saem = 3 - iguais;
      for (int j = 0; j < saem; ++j) bytes += static_cast<char>((grupo >> (16 - 8 * j)) & 0xFF);
      // The bits past the last byte must be zero, as an encoder leaves them.
      if ((iguais == 1 && (grupo & 0xFF) != 0) || (iguais == 2 && (grupo & 0xFFFF) != 0)) {
        return std::nullopt;
      }
      grupo = 0;
      n = 0;
      if (iguais > 0) iguais = 3;  // nothing may follow the padding
    }
  }
  if (n != 0) return std::nullopt;
  return bytes;
}

std::optional<std::string> DePem(std::string_view texto, std::string_view rotulo) {
  const std::string inicio = "-----BEGIN " + std::string(rotulo) + "-----";
  const std::string fim = "-----END " + std::string(rotulo) + "-----";
  const auto a = texto.find(inicio);
  if (a == std::string_view::npos) return std::nullopt;
  const auto corpo = a + inicio.size();
  const auto b = texto.find(fim, corpo);
  if (b == std::string_view::npos) return std::nullopt;
  return DeBase64(texto.substr(corpo, b - corpo));
}

std::string Pem(std::string_view der, std::string_view rotulo) {
  const std::string b64 = Base64(der);
  std::string texto = "-----BEGIN " + std::string(rotulo) + "-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) texto += b64.substr(i, 64) + "\n";
  return texto + "-----END " + std::string(rotulo) + "-----\n";
}

std::string SpkiP256(const PontoP256& ponto) {
  return Bytes({0x30, 0x59}) + Algoritmo() + Ponto(ponto);
}

std::optional<PontoP256> DeSpkiP256(std::string_view der) {
  const std::string prefixo = Bytes({0x30, 0x59}) + Algoritmo() + Bytes({0x03, 0x42, 0x00, 0x04});
  if (der.size() != prefixo.size() + 64 || !der.starts_with(prefixo)) return std::nullopt;
  return PontoP256{Le32(der, prefixo.size()), Le32(der, prefixo.size() + 32)};
}

std::string Pkcs8P256(const Bytes32& d, const PontoP256& ponto) {
  const std::string ec = Bytes({0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20}) + Bytes(d) +
                         Bytes({0xa1, 0x44}) + Ponto(ponto);
  return Bytes({0x30, 0x81, 0x87, 0x02, 0x01, 0x00}) + Algoritmo() + Bytes({0x04, 0x6d}) + ec;
}

std::optional<PrivadaP256> DePkcs8P256(std::string_view der) {
  // With the public point, as openssl writes it, or without it.
  const std::string comPonto = Bytes({0x30, 0x81, 0x87, 0x02, 0x01, 0x00}) + Algoritmo() +
                               Bytes({0x04, 0x6d, 0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20});
  const std::string semPonto = Bytes({0x30, 0x41, 0x02, 0x01, 0x00}) + Algoritmo() +
                               Bytes({0x04, 0x27, 0x30, 0x25, 0x02, 0x01, 0x01, 0x04, 0x20});
  const std::string meio = Bytes({0xa1, 0x44, 0x03, 0x42, 0x00, 0x04});
  if (der.size() == comPonto.size() + 32 + meio.size() + 64 && der.starts_with(comPonto) &&
      der.substr(comPonto.size() + 32, meio.size()) == meio) {
    const std::size_t x = comPonto.size() + 32 + meio.size();
    return PrivadaP256{Le32(der, comPonto.size()), PontoP256{Le32(der, x), Le32(der, x + 32)}};
  }
  if (der.size() == semPonto.size() + 32 && der.starts_with(semPonto)) {
    return PrivadaP256{Le32(der, semPonto.size()), std::nullopt};
  }
  return std::nullopt;
}

std::string AssinaturaDer(const Bytes32& r, const Bytes32& s) {
  const std::string corpo = Inteiro(r) + Inteiro(s);
  return Bytes({0x30, static_cast<std::uint8_t>(corpo.size())}) + corpo;
}

std::optional<std::pair<Bytes32, Bytes32>> DeAssinaturaDer(std::string_view der) {
  if (der.size() < 2 || static_cast<std::uint8_t>(der[0]) != 0x30 ||
      static_cast<std::uint8_t>(der[1]) != der.size() - 2) {
    return std::nullopt;
  }
  der.remove_prefix(2);
  const auto r = Inteiro(der);
  if (!r) return std::nullopt;
  const auto s = Inteiro(der);
  if (!s || !der.empty()) return std::nullopt;
  return std::pair(*r, *s);
}

}  // namespace plataforma::codificacao
