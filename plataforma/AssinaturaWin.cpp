// ECDSA P-256 signatures through the system's BCrypt. The public key is read by crypt32 (its
// SubjectPublicKeyInfo decoded and imported for BCrypt). What crypt32 cannot do under Wine (the
// private key's PKCS#8 either way, a public key's info from a BCrypt key, a signature's encoding)
// is done in the fixed shapes of Assinatura.cpp; BCrypt takes and gives a private key as its own
// blob and a signature as r and s.

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstring>
#include <vector>

#include "plataforma/Adiadas.h"
#include "plataforma/Assinatura.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;
using namespace codificacao;

namespace {

constexpr char kDigitos[] = "0123456789abcdef";

Erro ErroDoBcrypt(const char16_t* oQue, NTSTATUS status) {
  std::u16string codigo = u"0x";
  for (int i = 28; i >= 0; i -= 4) codigo += kDigitos[(static_cast<ULONG>(status) >> i) & 15];
  return Erro{std::u16string(oQue) + u" (BCrypt " + codigo + u")",
              static_cast<std::int64_t>(status)};
}

// An algorithm provider, closed when it goes.
class Algoritmo {
 public:
  explicit Algoritmo(const wchar_t* nome) {
    // Without bcrypt.dll, as the system says of a library it cannot find.
    status_ = win::BCrypt().carregada
                  ? win::BCrypt().OpenAlgorithmProvider(&alca_, nome, nullptr, 0)
                  : static_cast<NTSTATUS>(0xC0000135L);
  }
  ~Algoritmo() {
    if (alca_ != nullptr) win::BCrypt().CloseAlgorithmProvider(alca_, 0);
  }
  Algoritmo(const Algoritmo&) = delete;
  Algoritmo& operator=(const Algoritmo&) = delete;
  BCRYPT_ALG_HANDLE Alca() const { return alca_; }
  NTSTATUS Status() const { return status_; }

 private:
  BCRYPT_ALG_HANDLE alca_ = nullptr;
  NTSTATUS status_ = 0;
};

struct Chave {
  BCRYPT_KEY_HANDLE alca = nullptr;
  Chave() = default;
  Chave(const Chave&) = delete;
  Chave& operator=(const Chave&) = delete;
  ~Chave() {
    if (alca != nullptr) win::BCrypt().DestroyKey(alca);
  }
};

// The key blob BCrypt takes: its header, then X, Y (and d for a private key).
std::vector<UCHAR> Blob(ULONG magia, const PontoP256& ponto, const Bytes32* d) {
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 32 * (d != nullptr ? 3 : 2));
  BCRYPT_ECCKEY_BLOB cabecalho{magia, 32};
  std::memcpy(blob.data(), &cabecalho, sizeof cabecalho);
  UCHAR* resto = blob.data() + sizeof cabecalho;
  std::memcpy(resto, ponto.x.data(), 32);
  std::memcpy(resto + 32, ponto.y.data(), 32);
  if (d != nullptr) std::memcpy(resto + 64, d->data(), 32);
  return blob;
}

Resultado<void> Importa(const Algoritmo& ecdsa, const wchar_t* tipo, std::vector<UCHAR> blob,
                        Chave& chave) {
  const NTSTATUS s = win::BCrypt().ImportKeyPair(ecdsa.Alca(), nullptr, tipo, &chave.alca,
                                                 blob.data(), static_cast<ULONG>(blob.size()), 0);
  SecureZeroMemory(blob.data(), blob.size());
  if (s < 0) return ErroDoBcrypt(u"a chave não pôde ser usada", s);
  return {};
}

Resultado<Bytes32> Sha256(std::string_view dados) {
  Algoritmo sha(BCRYPT_SHA256_ALGORITHM);
  if (sha.Status() < 0) return ErroDoBcrypt(u"o resumo não pôde ser calculado", sha.Status());
  BCRYPT_HASH_HANDLE resumo = nullptr;
  if (const NTSTATUS s = win::BCrypt().CreateHash(sha.Alca(), &resumo, nullptr, 0, nullptr, 0, 0);
      s < 0) {
    return ErroDoBcrypt(u"o resumo não pôde ser calculado", s);
  }
  std::vector<UCHAR> bytes(dados.begin(), dados.end());
  Bytes32 valor{};
  NTSTATUS s = win::BCrypt().HashData(resumo, bytes.data(), static_cast<ULONG>(bytes.size()), 0);
  if (s >= 0) s = win::BCrypt().FinishHash(resumo, valor.data(), 32, 0);
  win::BCrypt().DestroyHash(resumo);
  if (s < 0) return ErroDoBcrypt(u"o resumo não pôde ser calculado", s);
  return valor;
}

// The public key (its SubjectPublicKeyInfo, DER) imported for BCrypt, when it is a P-256 key.
Resultado<void> ImportaPublica(std::string_view der, Chave& chave) {
  CERT_PUBLIC_KEY_INFO* info = nullptr;
  DWORD n = 0;
  std::vector<BYTE> bytes(der.begin(), der.end());
  if (bytes.empty() || !win::Crypt32().carregada ||
      !win::Crypt32().DecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, bytes.data(),
                                     static_cast<DWORD>(bytes.size()), CRYPT_DECODE_ALLOC_FLAG,
                                     nullptr, &info, &n)) {
    return Erro{u"não é uma chave pública (SubjectPublicKeyInfo)"};
  }
  struct Solta {
    CERT_PUBLIC_KEY_INFO* info;
    ~Solta() { LocalFree(info); }
  } solta{info};
  // id-ecPublicKey on prime256v1, and nothing else.
  constexpr BYTE kCurva[] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
  const CRYPT_OBJID_BLOB& parametros = info->Algorithm.Parameters;
  if (info->Algorithm.pszObjId == nullptr ||
      std::strcmp(info->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) != 0 ||
      parametros.cbData != sizeof kCurva ||
      std::memcmp(parametros.pbData, kCurva, sizeof kCurva) != 0) {
    return Erro{u"não é uma chave ECDSA P-256"};
  }
  if (!win::Crypt32().ImportPublicKeyInfoEx2(X509_ASN_ENCODING, info, 0, nullptr, &chave.alca)) {
    return Erro{u"a chave não pôde ser usada: " + UltimoErro().descricao};
  }
  return {};
}

Resultado<PrivadaP256> LePrivada(std::string_view pem) {
  const auto der = DePem(pem, "PRIVATE KEY");
  if (!der) return Erro{u"não é uma chave privada PEM (PKCS#8, sem senha)"};
  const auto privada = DePkcs8P256(*der);
  if (!privada) return Erro{u"não é uma chave ECDSA P-256"};
  if (!privada->ponto) return Erro{u"a chave privada não traz a chave pública"};
  return *privada;
}

}  // namespace

Resultado<ParDeChaves> GeraParDeChaves() {
  Algoritmo ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
  if (ecdsa.Status() < 0) return ErroDoBcrypt(u"a chave não pôde ser gerada", ecdsa.Status());
  Chave chave;
  if (const NTSTATUS s = win::BCrypt().GenerateKeyPair(ecdsa.Alca(), &chave.alca, 256, 0); s < 0) {
    return ErroDoBcrypt(u"a chave não pôde ser gerada", s);
  }
  if (const NTSTATUS s = win::BCrypt().FinalizeKeyPair(chave.alca, 0); s < 0) {
    return ErroDoBcrypt(u"a chave não pôde ser gerada", s);
  }
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 96);
  ULONG n = 0;
  if (const NTSTATUS s =
          win::BCrypt().ExportKey(chave.alca, nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(),
                                  static_cast<ULONG>(blob.size()), &n, 0);
      s < 0 || n != blob.size()) {
    return ErroDoBcrypt(u"a chave não pôde ser exportada", s);
  }
  PontoP256 ponto;
  Bytes32 d{};
  const UCHAR* resto = blob.data() + sizeof(BCRYPT_ECCKEY_BLOB);
  std::memcpy(ponto.x.data(), resto, 32);
  std::memcpy(ponto.y.data(), resto + 32, 32);
  std::memcpy(d.data(), resto + 64, 32);
  SecureZeroMemory(blob.data(), blob.size());
  ParDeChaves par{Pem(Pkcs8P256(d, ponto), "PRIVATE KEY"), SpkiP256(ponto)};
  SecureZeroMemory(d.data(), d.size());
  return par;
}

Resultado<std::string> PublicaDaPrivada(std::string_view privadaPem) {
  const auto privada = LePrivada(privadaPem);
  if (!privada) return privada.erro();
  return SpkiP256(*privada.valor().ponto);
}

Resultado<std::string> Assina(std::string_view privadaPem, std::string_view dados) {
  const auto lida = LePrivada(privadaPem);
  if (!lida) return lida.erro();
  PrivadaP256 privada = lida.valor();
  Algoritmo ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
  if (ecdsa.Status() < 0) return ErroDoBcrypt(u"não foi possível assinar", ecdsa.Status());
  Chave chave;
  const auto importou =
      Importa(ecdsa, BCRYPT_ECCPRIVATE_BLOB,
              Blob(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, *privada.ponto, &privada.d), chave);
  SecureZeroMemory(privada.d.data(), 32);
  if (!importou) return importou.erro();
  const auto calculado = Sha256(dados);
  if (!calculado) return calculado.erro();
  Bytes32 resumo = calculado.valor();
  UCHAR rs[64];
  ULONG n = 0;
  if (const NTSTATUS s =
          win::BCrypt().SignHash(chave.alca, nullptr, resumo.data(), 32, rs, sizeof rs, &n, 0);
      s < 0 || n != sizeof rs) {
    return ErroDoBcrypt(u"não foi possível assinar", s);
  }
  Bytes32 r{};
  Bytes32 s{};
  std::memcpy(r.data(), rs, 32);
  std::memcpy(s.data(), rs + 32, 32);
  return AssinaturaDer(r, s);
}

Resultado<void> ConfereChavePublica(std::string_view publicaDer) {
  Chave chave;
  return ImportaPublica(publicaDer, chave);
}

Resultado<bool> Verifica(std::string_view publicaDer, std::string_view dados,
                         std::string_view assinatura) {
  Chave chave;
  if (auto importou = ImportaPublica(publicaDer, chave); !importou) return importou.erro();
  // Only the one DER shape of a signature, as on every system.
  const auto rs = DeAssinaturaDer(assinatura);
  if (!rs) return false;
  const auto calculado = Sha256(dados);
  if (!calculado) return calculado.erro();
  Bytes32 resumo = calculado.valor();
  UCHAR bruta[64];
  std::memcpy(bruta, rs->first.data(), 32);
  std::memcpy(bruta + 32, rs->second.data(), 32);
  const NTSTATUS s =
      win::BCrypt().VerifySignature(chave.alca, nullptr, resumo.data(), 32, bruta, sizeof bruta, 0);
  return s >= 0;
}

Resultado<void> SoODonoLe(const std::filesystem::path& caminho) {
  PSID dono = nullptr;
  PACL lista = nullptr;
  PSECURITY_DESCRIPTOR descritor = nullptr;
  if (GetNamedSecurityInfoW(caminho.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &dono, nullptr,
                            &lista, nullptr, &descritor) != ERROR_SUCCESS) {
    return UltimoErro();
  }
  const Erro outros{u"a lista de acesso dela dá acesso a mais que o dono", 0};
  // No list at all grants everyone.
  bool so = lista != nullptr;
  unsigned char sistema[SECURITY_MAX_SID_SIZE];
  unsigned char administradores[SECURITY_MAX_SID_SIZE];
  DWORD n1 = sizeof sistema;
  DWORD n2 = sizeof administradores;
  const bool conhecidos =
      CreateWellKnownSid(WinLocalSystemSid, nullptr, sistema, &n1) &&
      CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administradores, &n2);
  ACL_SIZE_INFORMATION tamanho{};
  if (so && GetAclInformation(lista, &tamanho, sizeof tamanho, AclSizeInformation)) {
    for (DWORD i = 0; i < tamanho.AceCount && so; ++i) {
      void* entrada = nullptr;
      if (!GetAce(lista, i, &entrada)) continue;
      const auto* cabecalho = static_cast<ACE_HEADER*>(entrada);
      if (cabecalho->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      auto* sid = reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(entrada)->SidStart);
      so = EqualSid(sid, dono) ||
           (conhecidos && (EqualSid(sid, sistema) || EqualSid(sid, administradores)));
    }
  }
  LocalFree(descritor);
  if (!so) return outros;
  return {};
}

}  // namespace plataforma
