#pragma once

// OpenSSL's libcrypto as the Linux halves of the digests and the signatures use it: its calls,
// found once when the first digest or signature is asked for and never at start (opening the
// window, a report and most current starts need none of it, and it is the largest library the
// program would otherwise load).

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "plataforma/Resultado.h"

namespace plataforma::posix {

// The calls of libcrypto the program makes; `carregada` when the library and every one were found.
struct Libcrypto {
  decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
  decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_DigestInit_ex) digest_init = nullptr;
  decltype(&EVP_DigestUpdate) digest_update = nullptr;
  decltype(&EVP_DigestFinal_ex) digest_final = nullptr;
  decltype(&EVP_DigestSignInit) sign_init = nullptr;
  decltype(&EVP_DigestSign) sign = nullptr;
  decltype(&EVP_DigestVerifyInit) verify_init = nullptr;
  decltype(&EVP_DigestVerify) verify = nullptr;
  decltype(&EVP_PKEY_Q_keygen) keygen = nullptr;
  decltype(&EVP_PKEY_free) pkey_free = nullptr;
  decltype(&EVP_PKEY_get_base_id) pkey_base_id = nullptr;
  decltype(&EVP_PKEY_get_utf8_string_param) pkey_utf8_param = nullptr;
  decltype(&PEM_read_bio_PrivateKey) pem_read_private = nullptr;
  decltype(&PEM_write_bio_PrivateKey) pem_write_private = nullptr;
  decltype(&d2i_PUBKEY) d2i_pubkey = nullptr;
  decltype(&i2d_PUBKEY) i2d_pubkey = nullptr;
  decltype(&BIO_new) bio_new = nullptr;
  decltype(&BIO_new_mem_buf) bio_new_mem_buf = nullptr;
  decltype(&BIO_s_mem) bio_s_mem = nullptr;
  decltype(&BIO_ctrl) bio_ctrl = nullptr;
  decltype(&BIO_free) bio_free = nullptr;
  decltype(&CRYPTO_free) crypto_free = nullptr;
  decltype(&ERR_get_error) err_get_error = nullptr;
  decltype(&ERR_clear_error) err_clear_error = nullptr;
  decltype(&ERR_error_string_n) err_error_string_n = nullptr;
  bool carregada = false;
};

// The library, loaded at the first call; never unloaded.
const Libcrypto& Criptografia();

// The library's file, as the loader looks it up.
inline constexpr const char* kArquivoDaLibcrypto = "libcrypto.so.3";

// The refusal of a digest or a signature where the library is missing.
Erro SemLibcrypto();

}  // namespace plataforma::posix
