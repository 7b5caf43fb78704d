// Requests to a web server on Windows, through WinHTTP (WinHttp.h): the user's proxy configuration
// (automatic detection and PAC included), the certificates of the system's store. One session
// serves the run's requests, so that they share its kept-alive connections.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "VersaoDoAtualizador.h"
#include "plataforma/Http.h"
#include "plataforma/Interno.h"
#include "plataforma/Texto.h"
#include "plataforma/Win.h"
#include "plataforma/WinHttp.h"

namespace plataforma {

using namespace win;

namespace {

// Decimal digits alone; an empty text, a sign or a "*" gives nothing. At most 19 digits are taken,
// because 10^19 - 1 still fits in 64 bits and the multiplication cannot overflow.
std::optional<std::uint64_t> Inteiro(std::wstring_view texto) {
  if (texto.empty() || texto.size() > 19) return std::nullopt;
  std::uint64_t valor = 0;
  for (const wchar_t c : texto) {
    if (c < L'0' || c > L'9') return std::nullopt;
    valor = valor * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return valor;
}

// Asks twice: first without a buffer, to learn the size, then for the text. A missing header fails
// the first call with another error than ERROR_INSUFFICIENT_BUFFER and gives nothing, as does a
// value above 64 KiB.
std::optional<std::wstring> Cabecalho(HINTERNET pedido, DWORD qual) {
  const auto& w = Biblioteca();
  DWORD tamanho = 0;
  w.QueryHeaders(pedido, qual, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &tamanho,
                 WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || tamanho == 0 || tamanho > 64 * 1024) {
    return std::nullopt;
  }
  // Sizes are in bytes, not characters. For "1234" the first call asks for 10 bytes, terminator
  // included, so 6 characters are reserved; the second reports 8 without the terminator, and the
  // resize below leaves 4.
  std::wstring valor(tamanho / sizeof(wchar_t) + 1, L'\0');
  if (!w.QueryHeaders(pedido, qual, WINHTTP_HEADER_NAME_BY_INDEX, valor.data(), &tamanho,
                      WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  valor.resize(tamanho / sizeof(wchar_t));
  return valor;
}

RespostaHttp LeResposta(HINTERNET pedido) {
  const auto& w = Biblioteca();
  RespostaHttp resposta;
  DWORD status = 0;
  DWORD tamanho = sizeof(status);
  if (w.QueryHeaders(pedido, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &tamanho, WINHTTP_NO_HEADER_INDEX)) {
    resposta.status = static_cast<int>(status);
  }
  if (const auto valor = Cabecalho(pedido, WINHTTP_QUERY_CONTENT_LENGTH)) {
    resposta.tamanho = Inteiro(*valor);
  }
  if (const auto valor = Cabecalho(pedido, WINHTTP_QUERY_ETAG)) resposta.etag = ParaUtf8(U(*valor));
  if (const auto valor = Cabecalho(pedido, WINHTTP_QUERY_CONTENT_ENCODING)) {
    resposta.codificacao = ParaUtf8(U(*valor));
  }
  if (const auto valor = Cabecalho(pedido, WINHTTP_QUERY_LAST_MODIFIED)) {
    resposta.dataModificacao = ParaUtf8(U(*valor));
    SYSTEMTIME quando{};
    tamanho = sizeof(quando);
    FILETIME ft{};
    if (w.QueryHeaders(pedido, WINHTTP_QUERY_LAST_MODIFIED | WINHTTP_QUERY_FLAG_SYSTEMTIME,
                       WINHTTP_HEADER_NAME_BY_INDEX, &quando, &tamanho, WINHTTP_NO_HEADER_INDEX) &&
        SystemTimeToFileTime(&quando, &ft)) {
      const std::int64_t t =
          (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
      resposta.modificado = (t - kEpocaUnix) * 100;
    }
  }
  if (const auto valor = Cabecalho(pedido, WINHTTP_QUERY_CONTENT_RANGE)) {
    interno::LeFaixa(ParaUtf8(U(*valor)), resposta);
  }
  return resposta;
}

// The address a redirect's Location names, from the address that was asked.
std::wstring Resolve(const URL_COMPONENTS& partes, const std::wstring& destino) {
  if (destino.find(L"://") != std::wstring::npos) return destino;
  const std::wstring esquema = partes.nScheme == INTERNET_SCHEME_HTTPS ? L"https:" : L"http:";
  // Must come before the test for a single "/", which a Location starting with "//" would also
  // pass: such a value names a new host and takes only the scheme from the address asked.
  if (destino.rfind(L"//", 0) == 0) return esquema + destino;
  const std::wstring origem = esquema + L"//" +
                              std::wstring(partes.lpszHostName, partes.dwHostNameLength) + L":" +
                              std::to_wstring(partes.nPort);
  if (destino.rfind(L"/", 0) == 0) return origem + destino;
  std::wstring caminho(partes.lpszUrlPath, partes.dwUrlPathLength);
  // Keeps the folder of the address asked, last slash included: with "/a/b.zip" the slash is at 2,
  // "/a/" is left, and a Location of "c.zip" becomes "/a/c.zip". The query is not in
  // `lpszUrlPath`, so it is not carried over.
  caminho.erase(caminho.rfind(L'/') + 1);
  return origem + caminho + destino;
}

// The run's session, made with the user's proxy at the first request and never closed: a request
// given up by its caller may still be using it as the process ends.
struct Sessao {
  std::once_flag aberta;
  HINTERNET alca = nullptr;
  Proxy proxy;
};
Sessao& ASessao() {
  static Sessao& sessao = *new Sessao;
  return sessao;
}

// The run's one WinHTTP session, with the user's proxy, opened at the first request.
const Sessao& SessaoAberta() {
  Sessao& aberta = ASessao();
  std::call_once(aberta.aberta, [&] {
    const auto& w = Biblioteca();
    aberta.proxy = ProxyDoUsuario();
    const Proxy& proxy = aberta.proxy;
    aberta.alca =
        w.Open(L"Atualizador/" ATUALIZADOR_VERSAO, proxy.acesso,
               proxy.nome.empty() ? WINHTTP_NO_PROXY_NAME : proxy.nome.c_str(),
               proxy.excecoes.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy.excecoes.c_str(), 0);
  });
  return aberta;
}

// The request's own headers: the file's own bytes, never a compressed form (WinHTTP decodes
// nothing unless asked), and a resume's range with the validator it must match.
std::wstring Cabecalhos(const PedidoHttp& pedido) {
  std::wstring cabecalhos = L"Accept-Encoding: identity\r\n";
  if (pedido.desde > 0) {
    cabecalhos += L"Range: bytes=" + std::to_wstring(pedido.desde) + L"-\r\n";
    if (!pedido.seIgual.empty()) cabecalhos += L"If-Range: " + W(DeUtf8(pedido.seIgual)) + L"\r\n";
  }
  return cabecalhos;
}

// How a request stopped short.
using Falha = std::pair<FalhaHttp, Erro>;

// Whether the system's `codigo` says a wait ran out: WinHTTP's own code, or the socket's
// (WSAETIMEDOUT), which Wine's WinHTTP gives for an answer that never came.
bool EhPrazo(DWORD codigo) { return codigo == ERROR_WINHTTP_TIMEOUT || codigo == 10060; }

// One hop of a request: the address taken apart, the connection and the request made for it.
struct Salto {
  URL_COMPONENTS partes{};
  std::wstring host;
  AlcaHttp conexao, requisicao;
  // Whether this hop went over https (the next may not leave it for http).
  bool seguro = false;
};

// The options of a request: its deadlines, the proxy for its address, no redirect followed by
// WinHTTP itself, and the certificate's failures told to AoEstado.
void PreparaRequisicao(const Sessao& aberta, HINTERNET r, int prazo, const std::wstring& endereco) {
  const auto& w = Biblioteca();
  w.SetTimeouts(r, prazo, prazo, prazo, prazo);
  // The wait for the answer's headers has a deadline of its own (90 s unless told).
  DWORD espera = static_cast<DWORD>(prazo);
  w.SetOption(r, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &espera, sizeof(espera));
  PoeProxyAutomatico(aberta.alca, r, aberta.proxy, endereco);
  DWORD semRedirecionar = WINHTTP_DISABLE_REDIRECTS;
  w.SetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &semRedirecionar, sizeof(semRedirecionar));
  w.SetStatusCallback(r, &AoEstado, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
}

// Why a request could not be sent or answered, from the system's `codigo`, after `passados` ms.
Falha FalhaDoEnvio(DWORD codigo, ULONGLONG passados, int prazo, DWORD falhasDoCertificado,
                   bool seguro) {
  // A handshake that got no answer in time may come back as a failure of the secure channel,
  // with no certificate to blame: a server that did not answer.
  const bool semResposta =
      passados >= static_cast<ULONGLONG>(prazo) && falhasDoCertificado == 0 &&
      (codigo == ERROR_WINHTTP_SECURE_FAILURE || codigo == ERROR_WINHTTP_SECURE_CHANNEL_ERROR);
  if (EhPrazo(codigo) || semResposta) {
    return {FalhaHttp::Prazo, ErroDoWinHttp(ERROR_WINHTTP_TIMEOUT)};
  }
  if (seguro && EhDoCertificado(codigo)) {
    return {FalhaHttp::Certificado, Erro{PorQueOCertificado(falhasDoCertificado, codigo), codigo}};
  }
  return {FalhaHttp::Conexao, ErroDoWinHttp(codigo)};
}

// Sends the request for `endereco` and waits for its answer's headers, in `salto` (which keeps
// whether the hop before it was https); how it failed, when it did.
std::optional<Falha> Salta(const Sessao& aberta, const std::wstring& endereco,
                           const PedidoHttp& pedido, Salto& salto) {
  const auto& w = Biblioteca();
  URL_COMPONENTS& partes = salto.partes;
  partes = URL_COMPONENTS{};
  partes.dwStructSize = sizeof(partes);
  partes.dwHostNameLength = static_cast<DWORD>(-1);
  partes.dwUrlPathLength = static_cast<DWORD>(-1);
  partes.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!w.CrackUrl(endereco.c_str(), 0, 0, &partes) ||
      (partes.nScheme != INTERNET_SCHEME_HTTP && partes.nScheme != INTERNET_SCHEME_HTTPS)) {
    return Falha{FalhaHttp::Conexao, ErroDoWinHttp(ERROR_WINHTTP_INVALID_URL)};
  }
  if (salto.seguro && partes.nScheme != INTERNET_SCHEME_HTTPS) {
    return Falha{FalhaHttp::ParaHttp, Erro{u"redirecionado para " + U(endereco)}};
  }
  salto.seguro = partes.nScheme == INTERNET_SCHEME_HTTPS;
  salto.host.assign(partes.lpszHostName, partes.dwHostNameLength);
  const std::wstring caminho =
      std::wstring(partes.lpszUrlPath, partes.dwUrlPathLength) +
      std::wstring(partes.lpszExtraInfo != nullptr ? partes.lpszExtraInfo : L"",
                   partes.dwExtraInfoLength);
  salto.requisicao.reset();
  salto.conexao.reset(w.Connect(aberta.alca, salto.host.c_str(), partes.nPort, 0));
  if (!salto.conexao) return Falha{FalhaHttp::Conexao, ErroDoWinHttp(GetLastError())};
  salto.requisicao.reset(w.OpenRequest(
      salto.conexao.get(), pedido.soCabecalho ? L"HEAD" : L"GET", caminho.c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, salto.seguro ? WINHTTP_FLAG_SECURE : 0));
  if (!salto.requisicao) return Falha{FalhaHttp::Conexao, ErroDoWinHttp(GetLastError())};
  const HINTERNET r = salto.requisicao.get();
  const int prazo = static_cast<int>(pedido.prazo.count()) * 1000;
  PreparaRequisicao(aberta, r, prazo, endereco);
  DWORD falhasDoCertificado = 0;
  const std::wstring cabecalhos = Cabecalhos(pedido);
  const DWORD_PTR contexto = reinterpret_cast<DWORD_PTR>(&falhasDoCertificado);
  const ULONGLONG enviado = GetTickCount64();
  if (!w.SendRequest(r, cabecalhos.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                     contexto) ||
      !w.ReceiveResponse(r, nullptr)) {
    const DWORD codigo = GetLastError();
    return FalhaDoEnvio(codigo, GetTickCount64() - enviado, prazo, falhasDoCertificado,
                        salto.seguro);
  }
  return std::nullopt;
}

// The answer's body handed to `recebedor` as it comes; how it stopped, when it did before its end.
std::optional<Falha> LeCorpo(HINTERNET r, const Recebedor& recebedor) {
  const auto& w = Biblioteca();
  std::vector<char> bloco(256 * 1024);
  for (;;) {
    if (interno::Encerrando() || (recebedor.continua && !recebedor.continua())) {
      return std::pair(FalhaHttp::Parada, Erro{u"a cópia foi interrompida"});
    }
    DWORD lidos = 0;
    if (!w.ReadData(r, bloco.data(), static_cast<DWORD>(bloco.size()), &lidos)) {
      const DWORD codigo = GetLastError();
      if (EhPrazo(codigo)) return Falha{FalhaHttp::Prazo, ErroDoWinHttp(codigo)};
      return Falha{FalhaHttp::Conexao, ErroDoWinHttp(codigo)};
    }
    if (lidos == 0) return std::nullopt;
    if (recebedor.corpo && !recebedor.corpo(std::string_view(bloco.data(), lidos))) {
      return std::pair(FalhaHttp::Parada, Erro{u"a cópia foi interrompida"});
    }
  }
}

}  // namespace

// The session stays: see ASessao.
void interno::LiberaPedidos() {}

TrocaHttp PedeHttp(const PedidoHttp& pedido, const Recebedor& recebedor) {
  TrocaHttp resultado;
  const auto falha = [&](Falha f) {
    resultado.falha = f.first;
    resultado.erro = std::move(f.second);
    return resultado;
  };
  if (!Biblioteca().carregada) {
    return falha({FalhaHttp::Conexao, Erro{u"o WinHTTP não pôde ser carregado"}});
  }
  const interno::PedidoEmCurso emCurso;
  if (!emCurso) return falha({FalhaHttp::Parada, Erro{u"o programa está terminando"}});
  const Sessao& aberta = SessaoAberta();
  if (aberta.alca == nullptr) {
    return falha({FalhaHttp::Conexao, ErroDoWinHttp(ERROR_WINHTTP_INTERNAL_ERROR)});
  }
  // Redirects are followed here, as they are on Linux: at most kRedirecionamentos, and never from
  // https to http, told apart from each other.
  std::wstring endereco = W(DeUtf8(pedido.endereco));
  Salto salto;
  for (int saltos = 0;; ++saltos) {
    auto parou = Salta(aberta, endereco, pedido, salto);
    resultado.host = U(salto.host);
    if (parou) return falha(std::move(*parou));
    const HINTERNET r = salto.requisicao.get();
    const RespostaHttp resposta = LeResposta(r);
    const int s = resposta.status;
    const auto destino = (s == 301 || s == 302 || s == 303 || s == 307 || s == 308)
                             ? Cabecalho(r, WINHTTP_QUERY_LOCATION)
                             : std::nullopt;
    if (!destino) {
      resultado.resposta = resposta;
      break;
    }
    if (saltos == kRedirecionamentos) {
      return falha({FalhaHttp::Redirecionamentos, Erro{u"redirecionado mais de 5 vezes"}});
    }
    endereco = Resolve(salto.partes, *destino);
  }
  if (recebedor.cabecalho && !recebedor.cabecalho(*resultado.resposta)) return resultado;
  if (pedido.soCabecalho) return resultado;
  if (auto parou = LeCorpo(salto.requisicao.get(), recebedor)) return falha(std::move(*parou));
  return resultado;
}

}  // namespace plataforma
