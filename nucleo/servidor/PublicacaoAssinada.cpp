#include "nucleo/servidor/PublicacaoAssinada.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "nucleo/comum/Causas.h"
#include "nucleo/comum/Datas.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/servidor/ResumoPublicado.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Assinatura.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

constexpr std::string_view kCabecalho = "Atualizador publicação assinada";
constexpr int kFormato = 1;
constexpr std::string_view kAssinatura = "assinatura: ";

// A whole number of at most 19 digits, nothing else.
std::optional<std::uint64_t> Numero(std::string_view texto) {
  if (texto.empty() || texto.size() > 19 || (texto.size() > 1 && texto[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

std::string Utf8(const std::u16string& texto) { return plataforma::ParaUtf8(texto); }

}  // namespace

std::u16string NomeDeclaracao(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".assinatura";
}

std::string DataUtc(std::int64_t segundos) {
  std::int64_t dias = segundos / 86400;
  std::int64_t resto = segundos % 86400;
  if (resto < 0) {
    resto += 86400;
    --dias;
  }
  std::int64_t ano = 0;
  unsigned mes = 0;
  unsigned dia = 0;
  DataDosDias(dias, ano, mes, dia);
  char texto[40];
  std::snprintf(texto, sizeof texto, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                static_cast<long long>(ano), mes, dia, static_cast<long long>(resto / 3600),
                static_cast<long long>(resto / 60 % 60), static_cast<long long>(resto % 60));
  return texto;
}

std::optional<std::int64_t> DeDataUtc(std::string_view texto) {
  // "YYYY-MM-DDThh:mm:ssZ"
  if (texto.size() != 20 || texto[4] != '-' || texto[7] != '-' || texto[10] != 'T' ||
      texto[13] != ':' || texto[16] != ':' || texto[19] != 'Z') {
    return std::nullopt;
  }
  const auto parte = [&](std::size_t inicio, std::size_t n) -> std::optional<unsigned> {
    unsigned v = 0;
    for (std::size_t i = inicio; i < inicio + n; ++i) {
      if (texto[i] < '0' || texto[i] > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(texto[i] - '0');
    }
    return v;
  };
  const auto ano = parte(0, 4);
  const auto mes = parte(5, 2);
  const auto dia = parte(8, 2);
  const auto hora = parte(11, 2);
  const auto minuto = parte(14, 2);
  const auto segundo = parte(17, 2);
  if (!ano || !mes || !dia || !hora || !minuto || !segundo) return std::nullopt;
  return SegundosDesde1970(*ano, *mes, *dia, *hora, *minuto, *segundo);
}

std::string CorpoDaDeclaracao(const Declaracao& d) {
  std::string corpo = std::string(kCabecalho) + "\n";
  corpo += "formato: " + std::to_string(kFormato) + "\n";
  corpo += "arquivo: " + Utf8(d.arquivo) + "\n";
  corpo += "tamanho: " + std::to_string(d.tamanho) + "\n";
  corpo += "sha256: " + d.sha256 + "\n";
  if (d.versao) corpo += "versao: " + Utf8(plataforma::TextoDaVersao(*d.versao)) + "\n";
  corpo += "publicada: " + DataUtc(d.publicada) + "\n";
  corpo += "numero: " + std::to_string(d.numero) + "\n";
  if (d.validade) corpo += "validade: " + DataUtc(*d.validade) + "\n";
  return corpo;
}

std::string TextoDaDeclaracao(const std::string& corpo, std::string_view assinatura) {
  return corpo + std::string(kAssinatura) + plataforma::codificacao::Base64(assinatura) + "\n";
}

namespace {

// The statement's lines in their order, each once; the optional ones where they go.
std::optional<Declaracao> CamposDaDeclaracao(std::string_view corpo) {
  Declaracao d;
  std::string_view resto = corpo;
  const auto linha = [&]() -> std::string_view {
    const auto fim = resto.find('\n');
    const std::string_view l = resto.substr(0, fim);
    resto.remove_prefix(fim + 1);
    return l;
  };
  const auto campo = [&](std::string_view nome, bool opcional) -> std::optional<std::string_view> {
    const std::string prefixo = std::string(nome) + ": ";
    if (!resto.starts_with(prefixo)) {
      if (opcional) return std::string_view();
      return std::nullopt;
    }
    return linha().substr(prefixo.size());
  };
  if (linha() != kCabecalho) return std::nullopt;
  const auto formato = campo("formato", false);
  if (!formato || *formato != std::to_string(kFormato)) return std::nullopt;
  const auto arquivo = campo("arquivo", false);
  const auto nome = arquivo ? plataforma::DeUtf8Estrito(*arquivo) : std::nullopt;
  if (!nome || nome->empty()) return std::nullopt;
  d.arquivo = *nome;
  const auto tamanho = campo("tamanho", false);
  const auto numeroDoTamanho = tamanho ? Numero(*tamanho) : std::nullopt;
  if (!numeroDoTamanho) return std::nullopt;
  d.tamanho = *numeroDoTamanho;
  const auto sha = campo("sha256", false);
  if (!sha || sha->size() != 64 || ResumoDoTexto(*sha) != std::string(*sha)) return std::nullopt;
  d.sha256 = std::string(*sha);
  const auto versao = campo("versao", true);
  if (!versao) return std::nullopt;
  if (!versao->empty()) {
    d.versao = plataforma::LeVersao(plataforma::DeUtf8(std::string(*versao)));
    if (!d.versao) return std::nullopt;
  }
  const auto publicada = campo("publicada", false);
  const auto quando = publicada ? DeDataUtc(*publicada) : std::nullopt;
  if (!quando) return std::nullopt;
  d.publicada = *quando;
  const auto numero = campo("numero", false);
  const auto n = numero ? Numero(*numero) : std::nullopt;
  if (!n) return std::nullopt;
  d.numero = *n;
  const auto validade = campo("validade", true);
  if (!validade) return std::nullopt;
  if (!validade->empty()) {
    d.validade = DeDataUtc(*validade);
    if (!d.validade) return std::nullopt;
  }
  if (!resto.empty()) return std::nullopt;
  return d;
}

}  // namespace

std::optional<DeclaracaoLida> LeDeclaracao(std::string_view texto) {
  if (texto.size() > kDeclaracaoMaxima || !texto.ends_with('\n')) return std::nullopt;
  const auto ultima = texto.rfind('\n', texto.size() - 2);
  if (ultima == std::string_view::npos) return std::nullopt;
  const std::string_view corpo = texto.substr(0, ultima + 1);
  std::string_view linhaDaAssinatura = texto.substr(ultima + 1);
  linhaDaAssinatura.remove_suffix(1);
  if (!linhaDaAssinatura.starts_with(kAssinatura)) return std::nullopt;
  const auto assinatura =
      plataforma::codificacao::DeBase64(linhaDaAssinatura.substr(kAssinatura.size()));
  if (!assinatura) return std::nullopt;
  auto d = CamposDaDeclaracao(corpo);
  if (!d) return std::nullopt;
  return DeclaracaoLida{std::move(*d), std::string(corpo), *assinatura};
}

ChaveGerada GeraChave(const std::u16string& arquivo) {
  const std::filesystem::path caminho = plataforma::CaminhoDeTexto(arquivo);
  const std::u16string existe = u"O arquivo " + arquivo + u" já existe; a chave não foi gravada.";
  if (plataforma::ArquivoExiste(caminho) || plataforma::DiretorioExiste(caminho)) {
    return {false, existe};
  }
  const auto par = plataforma::GeraParDeChaves();
  if (!par) return {false, u"A chave não pôde ser gerada: " + Motivo(par.erro()) + u"."};
  if (auto gravou = plataforma::CriaArquivoPrivado(caminho, par.valor().privadaPem); !gravou) {
    if (plataforma::ArquivoExiste(caminho)) return {false, existe};
    return {false, u"A chave privada não pôde ser gravada em " + arquivo + u": " +
                       Motivo(gravou.erro()) + u"."};
  }
  const std::u16string linha =
      u"Chave=" + plataforma::DeUtf8(plataforma::codificacao::Base64(par.valor().publicaDer));
  std::filesystem::path publica = caminho;
  publica += plataforma::CaminhoDeTexto(u".pub");
  const auto gravouPublica =
      plataforma::SubstituiArquivo(publica, plataforma::ParaUtf8(linha) + "\n");
  std::u16string texto = linha +
                         u"\nCole a linha acima na seção [Parametro] das configurações das "
                         u"estações";
  texto += gravouPublica ? u" (ela também está em " + arquivo + u".pub)." : u".";
  texto += u"\nA chave privada está em " + arquivo +
           u": guarde-a só na máquina de quem publica, nunca no compartilhamento.";
  return {true, texto};
}

Resultado<Assinante> Assinante::Le(const std::u16string& arquivo) {
  // A private key file is a few hundred bytes: one larger is not read whole.
  constexpr std::size_t kChavePrivadaMaxima = 16 * 1024;
  const auto lida =
      plataforma::LeInicioSeExiste(plataforma::CaminhoDeTexto(arquivo), kChavePrivadaMaxima);
  const auto ilegivel = [&](const Erro& erro) {
    return Erro{u"a chave " + arquivo + u" não pôde ser lida: " + Motivo(erro) +
                u". Nada foi feito."};
  };
  if (lida && !lida.valor()) {
    return Erro{u"a chave " + arquivo + u" não foi encontrada. Nada foi feito."};
  }
  if (!lida) return ilegivel(lida.erro());
  if (lida.valor()->find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos) {
    return Erro{u"a chave " + arquivo +
                u" é protegida por senha, e o Atualizador não pede senhas; guarde uma cópia dela "
                u"sem senha, só para o dono, fora do compartilhamento (openssl pkey -in " +
                arquivo + u" -out NOVA.pem). Nada foi feito."};
  }
  // A key others may read is no one's own: refused, as ssh refuses such a key.
  if (auto so = plataforma::SoODonoLe(plataforma::CaminhoDeTexto(arquivo)); !so) {
    return Erro{u"a chave " + arquivo + u" pode ser lida por outros usuários (" +
                Motivo(so.erro()) + u"); deixe-a só para o dono (no Linux, chmod 600 " + arquivo +
                u"). Nada foi feito."};
  }
  auto publica = plataforma::PublicaDaPrivada(*lida.valor());
  if (!publica) return ilegivel(publica.erro());
  return Assinante(*lida.valor(), std::move(publica).valor());
}

std::optional<Declaracao> Assinante::Minha(const std::optional<std::string>& texto) const {
  const auto lida = texto ? LeDeclaracao(*texto) : std::nullopt;
  if (!lida) return std::nullopt;
  const auto certa = plataforma::Verifica(publica_, lida->corpo, lida->assinatura);
  if (!certa || !certa.valor()) return std::nullopt;
  return lida->declaracao;
}

bool Assinante::EmVigor(const std::optional<std::string>& anterior, const std::u16string& arquivo,
                        const std::string& sha256, std::uint64_t tamanho) const {
  const auto minha = Minha(anterior);
  return minha && !minha->validade && minha->arquivo == arquivo && minha->sha256 == sha256 &&
         minha->tamanho == tamanho;
}

Resultado<std::string> Assinante::Assina(Declaracao& d, const std::optional<std::string>& anterior,
                                         int validade) const {
  d.publicada = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  d.numero = static_cast<std::uint64_t>(std::max<std::int64_t>(d.publicada, 1));
  if (const auto minha = Minha(anterior); minha && minha->numero >= d.numero) {
    d.numero = minha->numero + 1;
  }
  d.validade = std::nullopt;
  if (validade > 0) d.validade = d.publicada + std::int64_t{86400} * validade;
  const std::string corpo = CorpoDaDeclaracao(d);
  auto assinatura = plataforma::Assina(privada_, corpo);
  if (!assinatura) {
    return Erro{u"não foi possível assinar a publicação: " + Motivo(assinatura.erro()) +
                u". Nada foi publicado."};
  }
  return TextoDaDeclaracao(corpo, assinatura.valor());
}

std::optional<std::u16string> NoFuturo(const Assinante& assinante,
                                       const std::optional<std::string>& declaracao) {
  const auto minha = assinante.DestaChave(declaracao);
  const auto agora = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  if (!minha || minha->publicada <= agora + kFolgaDoFuturo) return std::nullopt;
  return u"a publicação em vigor é datada de " + DataDoArquivo(minha->publicada * 1'000'000'000) +
         u" (número " + Numero(minha->numero) +
         u"), no futuro: o relógio de quem a assinou estava errado, e as estações a recusam. Para "
         u"assinar assim mesmo, continuando a numeração dela, use /forcar. Nada foi feito.";
}

std::u16string TextoDaAssinatura(const Declaracao& d) {
  return u"assinatura (número " + Numero(d.numero) +
         (d.validade ? u", válida até " + DataDoArquivo(*d.validade * 1'000'000'000) : u"") + u")";
}

Resultado<std::string> ChaveDasConfiguracoes(std::u16string_view chave) {
  const auto recusa = [](const std::u16string& motivo) {
    return Erro{u"A chave das configurações (Chave) não pôde ser lida: " + motivo + u"."};
  };
  std::string texto;
  for (const char16_t c : chave) {
    if (c > 0x7F) return recusa(u"não é base64");
    texto += static_cast<char>(c);
  }
  const auto der = plataforma::codificacao::DeBase64(texto);
  if (!der || der->empty()) return recusa(u"não é base64");
  if (auto usavel = plataforma::ConfereChavePublica(*der); !usavel) {
    return recusa(Motivo(usavel.erro()));
  }
  return *der;
}

Resultado<Declaracao> ConfereDeclaracao(const std::optional<std::string>& texto,
                                        const std::string& chave, const std::u16string& arquivo,
                                        std::uint64_t minimo, std::int64_t agora) {
  if (!texto) {
    return Erro{u"O " + arquivo + u" no servidor não tem publicação assinada. Nada foi feito.", 0,
                causa::kRecusadoAssinatura};
  }
  const Erro semAssinatura{u"A publicação do " + arquivo +
                               u" no servidor não tem a assinatura da chave das configurações. "
                               u"Nada foi feito.",
                           0, causa::kRecusadoAssinatura};
  const auto lida = LeDeclaracao(*texto);
  if (!lida) return semAssinatura;
  const auto certa = plataforma::Verifica(chave, lida->corpo, lida->assinatura);
  if (!certa || !certa.valor()) return semAssinatura;
  const Declaracao& d = lida->declaracao;
  if (d.arquivo != arquivo) {
    return Erro{u"A publicação assinada no servidor é do " + d.arquivo + u", não do " + arquivo +
                    u". Nada foi feito.",
                0, causa::kRecusadoAssinatura};
  }
  // A number from a clock far ahead would lock this directory out of every later publication:
  // never taken.
  if (d.publicada > agora + kFolgaDoFuturo) {
    return Erro{u"A publicação do " + arquivo + u" no servidor é datada de " +
                    DataDoArquivo(d.publicada * 1'000'000'000) +
                    u", no futuro; o relógio de quem publicou ou desta estação está errado. Nada "
                    u"foi feito.",
                0, causa::kRecusadoData};
  }
  if (d.numero < minimo) {
    return Erro{u"A publicação do " + arquivo + u" no servidor (número " +
                    nucleo::Numero(d.numero) + u") é anterior à já instalada (número " +
                    nucleo::Numero(minimo) + u"). Nada foi feito.",
                0, causa::kRecusadoAssinatura};
  }
  if (d.validade && agora > *d.validade) {
    return Erro{u"A publicação do " + arquivo + u" no servidor venceu em " +
                    DataDoArquivo(*d.validade * 1'000'000'000) + u". Nada foi feito.",
                0, causa::kRecusadoValidade};
  }
  return d;
}

}  // namespace nucleo
