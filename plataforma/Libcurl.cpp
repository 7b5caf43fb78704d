#include "plataforma/Libcurl.h"

#include <dlfcn.h>

namespace plataforma::posix {
namespace {

template <class F>
void Acha(void* biblioteca, const char* nome, F& funcao, bool& todas) {
  funcao = reinterpret_cast<F>(dlsym(biblioteca, nome));
  todas = todas && funcao != nullptr;
}

}  // namespace

const Libcurl& Biblioteca() {
  static const Libcurl l = [] {
    Libcurl c;
    void* biblioteca = dlopen(kArquivoDaLibcurl, RTLD_NOW | RTLD_LOCAL);
    if (biblioteca == nullptr) return c;
    bool todas = true;
    Acha(biblioteca, "curl_global_init", c.global_init, todas);
    Acha(biblioteca, "curl_easy_init", c.easy_init, todas);
    Acha(biblioteca, "curl_easy_reset", c.easy_reset, todas);
    Acha(biblioteca, "curl_easy_cleanup", c.easy_cleanup, todas);
    Acha(biblioteca, "curl_easy_setopt", c.easy_setopt, todas);
    Acha(biblioteca, "curl_easy_getinfo", c.easy_getinfo, todas);
    Acha(biblioteca, "curl_easy_perform", c.easy_perform, todas);
    Acha(biblioteca, "curl_easy_strerror", c.easy_strerror, todas);
    Acha(biblioteca, "curl_slist_append", c.slist_append, todas);
    Acha(biblioteca, "curl_slist_free_all", c.slist_free_all, todas);
    Acha(biblioteca, "curl_url", c.url, todas);
    Acha(biblioteca, "curl_url_set", c.url_set, todas);
    Acha(biblioteca, "curl_url_get", c.url_get, todas);
    Acha(biblioteca, "curl_url_cleanup", c.url_cleanup, todas);
    Acha(biblioteca, "curl_free", c.free, todas);
    Acha(biblioteca, "curl_getdate", c.getdate, todas);
    c.carregada = todas && c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return c;
  }();
  return l;
}

}  // namespace plataforma::posix
