// Requests to a web server on Linux, through libcurl (loaded at the first request): the proxy of
// the usual variables (https_proxy, no_proxy), the certificates of the system's store. The handles
// are kept for the run's next requests, with their connections and the store read once; one whose
// request was given up by its caller is never taken back from under it.

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VersaoDoAtualizador.h"
#include "plataforma/Http.h"
#include "plataforma/Interno.h"
#include "plataforma/Libcurl.h"
#include "plataforma/Texto.h"

namespace plataforma {
namespace {

const posix::Libcurl& L() { return posix::Biblioteca(); }

// Only `texto` is lowercased, so `inicio` must be passed in lower case: "HTTP/1.1" matches
// "http/", but nothing would ever match "HTTP/".
bool ComecaCom(std::string_view texto, std::string_view inicio) {
  if (texto.size() < inicio.size()) return false;
  for (std::size_t i = 0; i < inicio.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(texto[i])) != inicio[i]) return false;
  }
  return true;
}

// Trims a view without copying, so the result lives only as long as the characters behind it. The
// back also loses the CR and LF that libcurl leaves on each header line.
std::string_view Apara(std::string_view texto) {
  while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t')) texto.remove_prefix(1);
  while (!texto.empty() && (texto.back() == ' ' || texto.back() == '\t' || texto.back() == '\r' ||
                            texto.back() == '\n')) {
    texto.remove_suffix(1);
  }
  return texto;
}

// One header line of the answer; a status line begins the headers of a new answer (after a
// redirect, the next one's).
void LeCabecalho(std::string_view linha, RespostaHttp& resposta) {
  if (ComecaCom(linha, "http/")) {
    resposta = RespostaHttp{};
    const auto espaco = linha.find(' ');
    if (espaco != std::string_view::npos) {
      const auto codigo = interno::InteiroHttp(Apara(linha.substr(espaco + 1, 3)));
      resposta.status = codigo ? static_cast<int>(*codigo) : 0;
    }
    return;
  }
  const auto doisPontos = linha.find(':');
  if (doisPontos == std::string_view::npos) return;
  const std::string_view nome = linha.substr(0, doisPontos);
  const std::string_view valor = Apara(linha.substr(doisPontos + 1));
  const auto eh = [&](std::string_view esperado) {
    return nome.size() == esperado.size() && ComecaCom(nome, esperado);
  };
  if (eh("content-length")) {
    resposta.tamanho = interno::InteiroHttp(valor);
  } else if (eh("content-encoding")) {
    resposta.codificacao = std::string(valor);
  } else if (eh("etag")) {
    resposta.etag = std::string(valor);
  } else if (eh("last-modified")) {
    resposta.dataModificacao = std::string(valor);
    const time_t quando = L().getdate(resposta.dataModificacao.c_str(), nullptr);
    if (quando != -1) resposta.modificado = static_cast<std::int64_t>(quando) * 1'000'000'000;
  } else if (eh("content-range")) {
    interno::LeFaixa(valor, resposta);
  }
}

// The handles the run's requests take in turn, each keeping its connections and the system's
// certificates read once. Never destroyed: a request given up by its caller may still be using
// one while the process ends.
struct Alcas {
  std::mutex trava;
  std::vector<CURL*> livres;
};
Alcas& AsAlcas() {
  static Alcas& alcas = *new Alcas;
  return alcas;
}

// A handle for one request, given back when it ends; none once the process is ending.
class AlcaEmprestada {
 public:
  AlcaEmprestada() {
    if (!emCurso_) return;
    Alcas& a = AsAlcas();
    const std::lock_guard<std::mutex> guarda(a.trava);
    if (!a.livres.empty()) {
      curl_ = a.livres.back();
      a.livres.pop_back();
    } else {
      curl_ = L().easy_init();
    }
  }
  // Back among the free ones before the request stops counting as under way.
  ~AlcaEmprestada() {
    if (curl_ == nullptr) return;
    L().easy_reset(curl_);
    Alcas& a = AsAlcas();
    const std::lock_guard<std::mutex> guarda(a.trava);
    a.livres.push_back(curl_);
  }
  AlcaEmprestada(const AlcaEmprestada&) = delete;
  AlcaEmprestada& operator=(const AlcaEmprestada&) = delete;
  CURL* get() const { return curl_; }
  explicit operator bool() const { return curl_ != nullptr; }

 private:
  const interno::PedidoEmCurso emCurso_;
  CURL* curl_ = nullptr;
};

// State of one request, shared by the three libcurl callbacks and read by PedeHttp once the
// transfer ends. `semCorpo` and `recusado` tell why a callback stopped the transfer, which
// libcurl's code alone does not.
struct Troca {
  const Recebedor& recebedor;
  RespostaHttp resposta;
  bool entregue = false;
  // No body wanted, once the headers were seen.
  bool semCorpo = false;
  // The caller stopped the request, through `corpo` or `continua`; PedeHttp turns this into
  // Parada.
  bool recusado = false;
  // Hands the headers over at the first piece of body, when `resposta` can no longer be replaced
  // by a later answer. Later calls only repeat the decision, so `cabecalho` is asked once.
  bool Entrega() {
    if (!entregue) {
      entregue = true;
      if (recebedor.cabecalho && !recebedor.cabecalho(resposta)) semCorpo = true;
    }
    return !semCorpo;
  }
};

// Any count other than the one received would make libcurl abort, so the full size is returned
// even for lines that LeCabecalho ignores.
std::size_t AoCabecalho(char* dados, std::size_t tamanho, std::size_t n, void* troca) {
  LeCabecalho(std::string_view(dados, tamanho * n), static_cast<Troca*>(troca)->resposta);
  return tamanho * n;
}

std::size_t AoCorpo(char* dados, std::size_t tamanho, std::size_t n, void* dado) {
  auto& troca = *static_cast<Troca*>(dado);
  // Returning 0 for a piece that has bytes ends the transfer with CURLE_WRITE_ERROR. Here
  // `recusado` stays false: not wanting the body is a success, unlike the refusal below.
  if (!troca.Entrega()) return 0;
  if (troca.recebedor.corpo && !troca.recebedor.corpo(std::string_view(dados, tamanho * n))) {
    troca.recusado = true;
    return 0;
  }
  return tamanho * n;
}

int AoAndamento(void* dado, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& troca = *static_cast<Troca*>(dado);
  if (interno::Encerrando() || (troca.recebedor.continua && !troca.recebedor.continua())) {
    troca.recusado = true;
    return 1;
  }
  return 0;
}

std::u16string HostDe(const char* endereco) {
  std::u16string host;
  if (CURLU* url = L().url()) {
    char* nome = nullptr;
    if (L().url_set(url, CURLUPART_URL, endereco, 0) == CURLUE_OK &&
        L().url_get(url, CURLUPART_HOST, &nome, 0) == CURLUE_OK) {
      host = DeUtf8(nome);
      L().free(nome);
    }
    L().url_cleanup(url);
  }
  return host;
}

// Why the certificate was refused, in the words the program uses for it; OpenSSL's own for the
// rest.
std::u16string PorQueOCertificado(long verificacao, const char* texto) {
  if (std::string_view(texto).find("subject name") != std::string_view::npos) {
    return u"ele é de outro nome";
  }
  switch (verificacao) {
    case 0:
    case 62:
      // The chain is trusted: it is the name that does not match.
      return u"ele é de outro nome";
    case 2:
    case 18:
    case 19:
    case 20:
    case 21:
      return u"quem o emitiu não é uma autoridade em que o sistema confia";
    case 10:
      return u"ele venceu";
    case 9:
      return u"ele ainda não vale";
    default:
      return u"ele não pôde ser verificado (" + DeUtf8(texto) + u")";
  }
}

// libcurl's failures in the program's words, as WinHTTP's are; its own text only for a code the
// table lacks.
Erro ErroDaLibcurl(CURLcode codigo, const char* texto) {
  constexpr std::u16string_view kInterrompida = u"a conexão com o servidor foi interrompida";
  constexpr std::u16string_view kInvalida = u"o servidor deu uma resposta inválida";
  constexpr std::u16string_view kEndereco = u"o endereço não é válido";
  constexpr std::pair<CURLcode, std::u16string_view> kTextos[] = {
      {CURLE_COULDNT_CONNECT, u"não foi possível conectar ao servidor"},
      {CURLE_COULDNT_RESOLVE_HOST, u"o nome do servidor não foi encontrado"},
      {CURLE_COULDNT_RESOLVE_PROXY, u"o nome do proxy não foi encontrado"},
      {CURLE_OPERATION_TIMEDOUT, u"o servidor não respondeu a tempo"},
      {CURLE_RECV_ERROR, kInterrompida},
      {CURLE_SEND_ERROR, kInterrompida},
      {CURLE_PARTIAL_FILE, kInterrompida},
      {CURLE_GOT_NOTHING, kInterrompida},
      {CURLE_WEIRD_SERVER_REPLY, kInvalida},
      {CURLE_HTTP2, kInvalida},
      {CURLE_HTTP2_STREAM, kInvalida},
      {CURLE_BAD_CONTENT_ENCODING, kInvalida},
      {CURLE_URL_MALFORMAT, kEndereco},
      {CURLE_UNSUPPORTED_PROTOCOL, kEndereco},
      {CURLE_SSL_CONNECT_ERROR, u"a conexão segura com o servidor falhou"},
      {CURLE_OUT_OF_MEMORY, u"memória insuficiente"},
      {CURLE_LOGIN_DENIED, u"o servidor recusou o usuário e a senha"},
  };
  for (const auto& [de, em] : kTextos) {
    if (de == codigo) return Erro{std::u16string(em), static_cast<std::int64_t>(codigo)};
  }
  return Erro{u"erro " + DeUtf8(std::to_string(static_cast<int>(codigo))) + u" da libcurl (" +
                  DeUtf8(texto) + u")",
              static_cast<std::int64_t>(codigo)};
}

// The handle's options for `pedido`: the protocols and redirects it may follow, the deadline, and
// the callbacks into `troca`.
void Configura(CURL* c, const PedidoHttp& pedido, Troca& troca, char* erro, bool seguro) {
  const long prazo = static_cast<long>(pedido.prazo.count());
  L().easy_setopt(c, CURLOPT_URL, pedido.endereco.c_str());
  L().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Once on https, never back to http.
  L().easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, seguro ? "https" : "http,https");
  L().easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  L().easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(kRedirecionamentos));
  L().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  L().easy_setopt(c, CURLOPT_CONNECTTIMEOUT, prazo);
  L().easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  L().easy_setopt(c, CURLOPT_LOW_SPEED_TIME, prazo);
  L().easy_setopt(c, CURLOPT_USERAGENT, "Atualizador/" ATUALIZADOR_VERSAO);
  L().easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  L().easy_setopt(c, CURLOPT_HEADERFUNCTION, &AoCabecalho);
  L().easy_setopt(c, CURLOPT_HEADERDATA, &troca);
  L().easy_setopt(c, CURLOPT_WRITEFUNCTION, &AoCorpo);
  L().easy_setopt(c, CURLOPT_WRITEDATA, &troca);
  L().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &AoAndamento);
  L().easy_setopt(c, CURLOPT_XFERINFODATA, &troca);
  L().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  L().easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  if (pedido.soCabecalho) L().easy_setopt(c, CURLOPT_NOBODY, 1L);
}

using ListaDeCabecalhos = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// The request's own headers: the file's own bytes, never a compressed form of them (libcurl
// decodes nothing here, and the caller is told of an encoding the server sends anyway), and the
// validator a resume must match. Nothing when libcurl could not make the list.
ListaDeCabecalhos Cabecalhos(const PedidoHttp& pedido) {
  ListaDeCabecalhos cabecalhos(L().slist_append(nullptr, "Accept-Encoding: identity"),
                               [](curl_slist* lista) { L().slist_free_all(lista); });
  if (pedido.desde > 0 && !pedido.seIgual.empty() && cabecalhos) {
    curl_slist* mais = L().slist_append(cabecalhos.get(), ("If-Range: " + pedido.seIgual).c_str());
    if (mais == nullptr) cabecalhos.reset();
  }
  return cabecalhos;
}

// How a request that libcurl ended with `codigo` failed, in the caller's terms.
FalhaHttp FalhaDe(CURLcode codigo, const Troca& troca, bool seguro) {
  switch (codigo) {
    case CURLE_OPERATION_TIMEDOUT:
      return FalhaHttp::Prazo;
    case CURLE_PEER_FAILED_VERIFICATION:
      return FalhaHttp::Certificado;
    case CURLE_TOO_MANY_REDIRECTS:
      return FalhaHttp::Redirecionamentos;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return seguro ? FalhaHttp::ParaHttp : FalhaHttp::Conexao;
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
      return troca.recusado ? FalhaHttp::Parada : FalhaHttp::Conexao;
    default:
      return FalhaHttp::Conexao;
  }
}

}  // namespace

namespace interno {

void LiberaPedidos() {
  Alcas& a = AsAlcas();
  const std::lock_guard<std::mutex> guarda(a.trava);
  for (CURL* curl : a.livres) L().easy_cleanup(curl);
  a.livres.clear();
}

}  // namespace interno

TrocaHttp PedeHttp(const PedidoHttp& pedido, const Recebedor& recebedor) {
  TrocaHttp resultado;
  if (!L().carregada) {
    resultado.falha = FalhaHttp::Conexao;
    resultado.erro = Erro{u"a biblioteca libcurl (" + DeUtf8(posix::kArquivoDaLibcurl) +
                          u") não está instalada nesta máquina"};
    return resultado;
  }
  resultado.host = HostDe(pedido.endereco.c_str());
  const AlcaEmprestada curl;
  if (!curl) {
    resultado.falha = interno::Encerrando() ? FalhaHttp::Parada : FalhaHttp::Conexao;
    resultado.erro = Erro{u"a biblioteca libcurl não pôde ser iniciada"};
    return resultado;
  }
  Troca troca{recebedor, {}};
  char erro[CURL_ERROR_SIZE] = {};
  const bool seguro = ComecaCom(pedido.endereco, "https:");
  CURL* c = curl.get();
  Configura(c, pedido, troca, erro, seguro);
  const auto cabecalhos = Cabecalhos(pedido);
  if (pedido.desde > 0) {
    L().easy_setopt(c, CURLOPT_RANGE, (std::to_string(pedido.desde) + "-").c_str());
  }
  if (cabecalhos) L().easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
  const CURLcode codigo = L().easy_perform(c);
  if (troca.resposta.status != 0) {
    if (codigo == CURLE_OK) troca.Entrega();
    resultado.resposta = troca.resposta;
  }
  if (codigo == CURLE_OK || (troca.semCorpo && codigo == CURLE_WRITE_ERROR)) return resultado;
  const char* texto = erro[0] != '\0' ? erro : L().easy_strerror(codigo);
  resultado.erro = ErroDaLibcurl(codigo, texto);
  char* ultimo = nullptr;
  if (L().easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &ultimo) == CURLE_OK && ultimo != nullptr) {
    resultado.host = HostDe(ultimo);
  }
  resultado.falha = FalhaDe(codigo, troca, seguro);
  if (codigo == CURLE_PEER_FAILED_VERIFICATION) {
    long verificacao = 0;
    L().easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verificacao);
    resultado.erro.descricao = PorQueOCertificado(verificacao, texto);
  }
  return resultado;
}

}  // namespace plataforma
