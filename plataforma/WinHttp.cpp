/*
 * Finds the WinHTTP calls at run time, works out which proxy a request should use and turns
 * failures into Portuguese messages. Biblioteca fills one shared table on first use, and the proxy
 * functions call through it unchecked, so its carregada must be confirmed before them.
 * ProxyDoUsuario reads the user's settings into a Proxy, which PoeProxyAutomatico later resolves
 * for one address and sets on one request. For a secure connection that fails, AoEstado gathers
 * the reasons while the request runs, and PorQueOCertificado puts them into words afterwards.
 */
#include "plataforma/WinHttp.h"

#include "plataforma/Adiadas.h"
#include "plataforma/Texto.h"
#include "plataforma/Win.h"

namespace plataforma::win {

const WinHttp& Biblioteca() {
  // A function's static is initialized once, even when several threads arrive together: the others
  // wait, then share the same table.
  static const WinHttp w = [] {
    WinHttp c;
    const HMODULE dll = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Here carregada is still false and every pointer null, so calling through the table would
    // crash.
    if (dll == nullptr) return c;
    bool todas = true;
    Acha(dll, "WinHttpOpen", c.Open, todas);
    Acha(dll, "WinHttpConnect", c.Connect, todas);
    Acha(dll, "WinHttpOpenRequest", c.OpenRequest, todas);
    Acha(dll, "WinHttpSendRequest", c.SendRequest, todas);
    Acha(dll, "WinHttpReceiveResponse", c.ReceiveResponse, todas);
    Acha(dll, "WinHttpQueryHeaders", c.QueryHeaders, todas);
    Acha(dll, "WinHttpReadData", c.ReadData, todas);
    Acha(dll, "WinHttpCloseHandle", c.CloseHandle, todas);
    Acha(dll, "WinHttpSetOption", c.SetOption, todas);
    Acha(dll, "WinHttpSetTimeouts", c.SetTimeouts, todas);
    Acha(dll, "WinHttpCrackUrl", c.CrackUrl, todas);
    Acha(dll, "WinHttpGetIEProxyConfigForCurrentUser", c.GetIEProxyConfigForCurrentUser, todas);
    Acha(dll, "WinHttpGetProxyForUrl", c.GetProxyForUrl, todas);
    Acha(dll, "WinHttpSetStatusCallback", c.SetStatusCallback, todas);
    c.carregada = todas;
    return c;
  }();
  return w;
}

Proxy ProxyDoUsuario() {
  Proxy proxy;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  // When the settings cannot be read, the Proxy goes back with its defaults: the machine's proxy
  // and no automatic detection.
  if (!Biblioteca().GetIEProxyConfigForCurrentUser(&ie)) return proxy;
  proxy.automatico = ie.fAutoDetect != FALSE || ie.lpszAutoConfigUrl != nullptr;
  if (ie.lpszAutoConfigUrl != nullptr) proxy.pac = ie.lpszAutoConfigUrl;
  if (ie.lpszProxy != nullptr) {
    proxy.acesso = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    proxy.nome = ie.lpszProxy;
    if (ie.lpszProxyBypass != nullptr) proxy.excecoes = ie.lpszProxyBypass;
  }
  // The system allocates these strings and the caller frees them, so this comes after the copies
  // into proxy; an early return between the two would leak them.
  for (LPWSTR texto : {ie.lpszAutoConfigUrl, ie.lpszProxy, ie.lpszProxyBypass}) {
    if (texto != nullptr) GlobalFree(texto);
  }
  return proxy;
}

void PoeProxyAutomatico(HINTERNET sessao, HINTERNET pedido, const Proxy& proxy,
                        const std::wstring& endereco) {
  if (!proxy.automatico) return;
  const auto& w = Biblioteca();
  WINHTTP_AUTOPROXY_OPTIONS opcoes{};
  // A PAC address wins over detection: a user with both set gets only the PAC file, and the
  // network is not searched for one.
  if (!proxy.pac.empty()) {
    opcoes.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    opcoes.lpszAutoConfigUrl = proxy.pac.c_str();
  } else {
    opcoes.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    opcoes.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  opcoes.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  // When no proxy is found for the address, the option is not touched and the request keeps the
  // one it had.
  if (w.GetProxyForUrl(sessao, endereco.c_str(), &opcoes, &info)) {
    w.SetOption(pedido, WINHTTP_OPTION_PROXY, &info, sizeof(info));
  }
  // The strings in info belong to the caller, and SetOption must have read them before they go.
  if (info.lpszProxy != nullptr) GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass != nullptr) GlobalFree(info.lpszProxyBypass);
}

void CALLBACK AoEstado(HINTERNET, DWORD_PTR contexto, DWORD estado, LPVOID informacao, DWORD) {
  // The context is the address of the caller's DWORD, which must stay alive while callbacks can
  // still come. Flags are added, not replaced: a wrong name (0x10) and a bad date (0x20) leave
  // 0x30.
  if (estado == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && contexto != 0 && informacao != nullptr) {
    *reinterpret_cast<DWORD*>(contexto) |= *static_cast<DWORD*>(informacao);
  }
}

std::u16string PorQueOCertificado(DWORD falhas, DWORD codigo) {
  // The first match wins, so the order ranks the reasons: a certificate with both a wrong name and
  // a bad date is reported for its name. Either source is enough, the gathered flags or the error
  // code.
  if ((falhas & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) != 0 ||
      codigo == ERROR_WINHTTP_SECURE_CERT_CN_INVALID) {
    return u"ele é de outro nome";
  }
  if ((falhas & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) != 0 ||
      codigo == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID) {
    return u"ele venceu ou ainda não vale";
  }
  if ((falhas & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) != 0 ||
      codigo == ERROR_WINHTTP_SECURE_CERT_REVOKED) {
    return u"ele foi revogado";
  }
  return u"quem o emitiu não é uma autoridade em que o sistema confia";
}

bool EhDoCertificado(DWORD codigo) {
  // ERROR_WINHTTP_SECURE_FAILURE is the general code and does not say what was wrong; the flags
  // from AoEstado give the reason.
  switch (codigo) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return true;
    default:
      return false;
  }
}

Erro ErroDoWinHttp(DWORD codigo) {
  switch (codigo) {
    case ERROR_WINHTTP_TIMEOUT:
      return Erro{u"o servidor não respondeu a tempo", codigo};
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return Erro{u"o nome do servidor não foi encontrado", codigo};
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return Erro{u"não foi possível conectar ao servidor", codigo};
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return Erro{u"a conexão com o servidor foi interrompida", codigo};
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return Erro{u"o servidor deu uma resposta inválida", codigo};
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      return Erro{u"o endereço não é válido", codigo};
    default:
      // Any other code shows its number, as in "erro 12345 do WinHTTP"; the number also goes in
      // the Erro itself, as in the cases above.
      return Erro{u"erro " + plataforma::DeUtf8(std::to_string(codigo)) + u" do WinHTTP", codigo};
  }
}

}  // namespace plataforma::win
