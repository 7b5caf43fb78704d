/*
 * Fills one process-wide table with libcurl's functions, found by name at run time, and
 * initialises the library before handing the table out. The outcome is kept, failure included, so
 * a caller must check carregada before using a pointer.
 */
#include "plataforma/Libcurl.h"

#include <dlfcn.h>

#include "plataforma/Posix.h"

namespace plataforma::posix {

const Libcurl& Biblioteca() {
  static const Libcurl l = [] {
    Libcurl c;
    void* biblioteca = dlopen(kArquivoDaLibcurl, RTLD_NOW | RTLD_LOCAL);
    if (biblioteca == nullptr) return c;
    bool todas = true;
    AchaNaBiblioteca(biblioteca, "curl_global_init", c.global_init, todas);
    AchaNaBiblioteca(biblioteca, "curl_easy_init", c.easy_init, todas);
    AchaNaBiblioteca(biblioteca, "curl_easy_reset", c.easy_reset, todas);
    AchaNaBiblioteca(biblioteca, "curl_easy_cleanup", c.easy_cleanup, todas);
    AchaNaBiblioteca(biblioteca, "curl_easy_setopt", c.easy_setopt, todas);
    AchaNaBiblioteca(biblioteca, "curl_easy_getinfo", c.easy_getinfo, todas);
    AchaNaBiblioteca(biblioteca, "curl_easy_perform", c.easy_perform, todas);
    AchaNaBiblioteca(biblioteca, "curl_easy_strerror", c.easy_strerror, todas);
    AchaNaBiblioteca(biblioteca, "curl_slist_append", c.slist_append, todas);
    AchaNaBiblioteca(biblioteca, "curl_slist_free_all", c.slist_free_all, todas);
    AchaNaBiblioteca(biblioteca, "curl_url", c.url, todas);
    AchaNaBiblioteca(biblioteca, "curl_url_set", c.url_set, todas);
    AchaNaBiblioteca(biblioteca, "curl_url_get", c.url_get, todas);
    AchaNaBiblioteca(biblioteca, "curl_url_cleanup", c.url_cleanup, todas);
    AchaNaBiblioteca(biblioteca, "curl_free", c.free, todas);
    AchaNaBiblioteca(biblioteca, "curl_getdate", c.getdate, todas);
    // The order matters: global_init is called through its pointer only if todas is still true.
    // Running it inside the static's initialiser makes it happen once, before a caller can reach
    // easy_init, which would otherwise do it implicitly.
    c.carregada = todas && c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return c;
  }();
  return l;
}

}  // namespace plataforma::posix
