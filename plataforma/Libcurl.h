#pragma once

// libcurl as the Linux half of the web requests uses it: its calls, found once when the first
// request is made and never at start (a start whose server is a directory, the window, the
// report need none of it, nor the two dozen libraries it brings: TLS, Kerberos, LDAP, SSH, ...).

#include <curl/curl.h>

namespace plataforma::posix {

// The calls of libcurl the requests make; `carregada` when the library and every one were found.
struct Libcurl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_getdate) getdate = nullptr;
  bool carregada = false;
};

// The library, loaded and initialised at the first call; never unloaded (a request given up by
// its caller may still be inside it while the process ends).
const Libcurl& Biblioteca();

// The library's file, as the loader looks it up.
inline constexpr const char* kArquivoDaLibcurl = "libcurl.so.4";

}  // namespace plataforma::posix
