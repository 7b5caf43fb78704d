/*
 * Resolves libcrypto's functions by name at run time into one process-wide table of pointers. The
 * first call to Criptografia does the loading, and later calls return the same table. A caller
 * must find carregada true before using a pointer, since a failed load still returns a table;
 * SemLibcrypto builds the error to report in that case.
 */
#include "plataforma/Libcrypto.h"

#include <dlfcn.h>

#include "plataforma/Posix.h"
#include "plataforma/Texto.h"

namespace plataforma::posix {

const Libcrypto& Criptografia() {
  // A local static is initialised once even when threads race to it, and its result is kept: a
  // failed load is not tried again in this process.
  static const Libcrypto l = [] {
    Libcrypto c;
    // RTLD_NOW makes an unresolvable symbol fail here instead of in the middle of a later call;
    // RTLD_LOCAL keeps these symbols from satisfying references of libraries loaded afterwards.
    void* biblioteca = dlopen(kArquivoDaLibcrypto, RTLD_NOW | RTLD_LOCAL);
    if (biblioteca == nullptr) return c;
    bool todas = true;
    AchaNaBiblioteca(biblioteca, "EVP_MD_CTX_new", c.md_ctx_new, todas);
    AchaNaBiblioteca(biblioteca, "EVP_MD_CTX_free", c.md_ctx_free, todas);
    AchaNaBiblioteca(biblioteca, "EVP_sha256", c.sha256, todas);
    AchaNaBiblioteca(biblioteca, "EVP_DigestInit_ex", c.digest_init, todas);
    AchaNaBiblioteca(biblioteca, "EVP_DigestUpdate", c.digest_update, todas);
    AchaNaBiblioteca(biblioteca, "EVP_DigestFinal_ex", c.digest_final, todas);
    AchaNaBiblioteca(biblioteca, "EVP_DigestSignInit", c.sign_init, todas);
    AchaNaBiblioteca(biblioteca, "EVP_DigestSign", c.sign, todas);
    AchaNaBiblioteca(biblioteca, "EVP_DigestVerifyInit", c.verify_init, todas);
    AchaNaBiblioteca(biblioteca, "EVP_DigestVerify", c.verify, todas);
    AchaNaBiblioteca(biblioteca, "EVP_PKEY_Q_keygen", c.keygen, todas);
    AchaNaBiblioteca(biblioteca, "EVP_PKEY_free", c.pkey_free, todas);
    AchaNaBiblioteca(biblioteca, "EVP_PKEY_get_base_id", c.pkey_base_id, todas);
    AchaNaBiblioteca(biblioteca, "EVP_PKEY_get_utf8_string_param", c.pkey_utf8_param, todas);
    AchaNaBiblioteca(biblioteca, "PEM_read_bio_PrivateKey", c.pem_read_private, todas);
    AchaNaBiblioteca(biblioteca, "PEM_write_bio_PrivateKey", c.pem_write_private, todas);
    AchaNaBiblioteca(biblioteca, "d2i_PUBKEY", c.d2i_pubkey, todas);
    AchaNaBiblioteca(biblioteca, "i2d_PUBKEY", c.i2d_pubkey, todas);
    AchaNaBiblioteca(biblioteca, "BIO_new", c.bio_new, todas);
    AchaNaBiblioteca(biblioteca, "BIO_new_mem_buf", c.bio_new_mem_buf, todas);
    AchaNaBiblioteca(biblioteca, "BIO_s_mem", c.bio_s_mem, todas);
    // BIO_get_mem_data and its like are macros over BIO_ctrl, so the function behind them is the
    // one to look up.
    AchaNaBiblioteca(biblioteca, "BIO_ctrl", c.bio_ctrl, todas);
    AchaNaBiblioteca(biblioteca, "BIO_free", c.bio_free, todas);
    AchaNaBiblioteca(biblioteca, "CRYPTO_free", c.crypto_free, todas);
    AchaNaBiblioteca(biblioteca, "ERR_get_error", c.err_get_error, todas);
    AchaNaBiblioteca(biblioteca, "ERR_clear_error", c.err_clear_error, todas);
    AchaNaBiblioteca(biblioteca, "ERR_error_string_n", c.err_error_string_n, todas);
    c.carregada = todas;
    return c;
  }();
  return l;
}

Erro SemLibcrypto() {
  return Erro{u"a biblioteca libcrypto (" + DeUtf8(kArquivoDaLibcrypto) +
              u") não está instalada nesta máquina"};
}

}  // namespace plataforma::posix
