#pragma once

// winhttp.dll as the Windows half of the web requests uses it: its calls, found once (loaded from
// System32 at the first request, never at start: the window does not need it); its handles; the
// user's proxy; and what its failures and certificate refusals say, in the program's words.

#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <memory>
#include <string>

#include "plataforma/Resultado.h"

namespace plataforma::win {

// The calls of winhttp.dll the requests make; `carregada` when every one was found.
struct WinHttp {
  decltype(&WinHttpOpen) Open = nullptr;
  decltype(&WinHttpConnect) Connect = nullptr;
  decltype(&WinHttpOpenRequest) OpenRequest = nullptr;
  decltype(&WinHttpSendRequest) SendRequest = nullptr;
  decltype(&WinHttpReceiveResponse) ReceiveResponse = nullptr;
  decltype(&WinHttpQueryHeaders) QueryHeaders = nullptr;
  decltype(&WinHttpReadData) ReadData = nullptr;
  decltype(&WinHttpCloseHandle) CloseHandle = nullptr;
  decltype(&WinHttpSetOption) SetOption = nullptr;
  decltype(&WinHttpSetTimeouts) SetTimeouts = nullptr;
  decltype(&WinHttpCrackUrl) CrackUrl = nullptr;
  decltype(&WinHttpGetIEProxyConfigForCurrentUser) GetIEProxyConfigForCurrentUser = nullptr;
  decltype(&WinHttpGetProxyForUrl) GetProxyForUrl = nullptr;
  decltype(&WinHttpSetStatusCallback) SetStatusCallback = nullptr;
  bool carregada = false;
};
const WinHttp& Biblioteca();

// A WinHTTP handle, closed once.
struct Fecha {
  void operator()(void* h) const {
    if (h != nullptr) Biblioteca().CloseHandle(h);
  }
};
using AlcaHttp = std::unique_ptr<void, Fecha>;

// The proxy the user set for this address: automatic detection and a PAC file first, a named
// proxy next; the machine's (netsh winhttp) otherwise.
struct Proxy {
  DWORD acesso = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  std::wstring nome, excecoes;
  bool automatico = false;
  std::wstring pac;
};
Proxy ProxyDoUsuario();
// The automatic proxy, when the user asks for one, put on the request; where none is to be had,
// the named or the machine's proxy stays.
void PoeProxyAutomatico(HINTERNET sessao, HINTERNET pedido, const Proxy& proxy,
                        const std::wstring& endereco);

// The status callback that gathers, in the DWORD its context points to, the failures a certificate
// check reported.
void CALLBACK AoEstado(HINTERNET, DWORD_PTR contexto, DWORD estado, LPVOID informacao, DWORD);
// Why a certificate was refused, from those failures and the call's error.
std::u16string PorQueOCertificado(DWORD falhas, DWORD codigo);
// Whether the call's error is a refusal of the secure channel or its certificate.
bool EhDoCertificado(DWORD codigo);
// The call's error, in the program's words.
Erro ErroDoWinHttp(DWORD codigo);

}  // namespace plataforma::win
