/*
 * Reads what a server directory holds of one program, then orders, chooses from and prints it.
 * LeVersoesNoServidor builds the list the rest works on, taking digests through Confere, and sorts
 * it newest first; EscolheVolta takes the first entry that fits, so it depends on the order it is
 * given. PelaAssinatura gives another order, ranked by signed number, and TextoDasVersoes turns a
 * list into aligned text without reordering it. ListaAsVersoes and
 * VersoesNoServidorDasConfiguracoes run the reading under AguardaComPrazo, with a second, overall
 * limit passed down as `ate`.
 */
#include "nucleo/servidor/VersoesNoServidor.h"

#include <algorithm>
#include <cstdio>

#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/servidor/DiretorioDePublicacao.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "nucleo/servidor/ResumoPublicado.h"
#include "nucleo/servidor/Servidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Assinatura.h"
#include "plataforma/Copia.h"
#include "plataforma/Relogio.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

// Pads with spaces to `largura`, counted in UTF-16 units. The early return keeps a longer text
// whole and stops the unsigned subtraction from wrapping: "2.10" at width 6 gets two spaces, after
// it or, with `aDireita`, before it.
std::u16string Preenche(std::u16string texto, std::size_t largura, bool aDireita = false) {
  if (texto.size() >= largura) return texto;
  const std::u16string espacos(largura - texto.size(), u' ');
  return aDireita ? espacos + texto : texto + espacos;
}

// A face that shows nothing: the report's reading of the server is not narrated.
class VistaMuda : public VistaAtualizacao {
 public:
  void PosicionaBarra(int /*posicao*/) override {}
  void MostraTexto(std::u16string_view /*texto*/) override {}
  void Bombeia() override {}
};

// A file's own bytes (as far as its size when listed) against the digest published for it,
// within the listing's time.
void Confere(VersaoNoServidor& versao, const fs::path& caminho,
             const std::optional<std::string>& esperado, std::uint64_t tamanho,
             const std::function<void()>& sinal, std::chrono::steady_clock::time_point ate) {
  // Holds the callback's last answer, so that when no digest comes back, running out of time
  // (NaoLido) can be told from a failed read (Ilegivel).
  bool aTempo = true;
  const auto proprio = plataforma::Sha256DoArquivo(
      caminho,
      [&] {
        sinal();
        aTempo = std::chrono::steady_clock::now() < ate;
        return aTempo;
      },
      tamanho);
  if (proprio) {
    versao.sha256 = proprio.valor();
    // The file's own digest is kept even when nothing was published to compare it with, because
    // EscolheVolta and PelaAssinatura compare it on their own account.
    versao.conferencia = !esperado                    ? Conferencia::SemResumo
                         : *esperado == versao.sha256 ? Conferencia::Confere
                                                      : Conferencia::NaoConfere;
  } else if (!aTempo) {
    versao.conferencia = Conferencia::NaoLido;
    versao.motivo = u"o tempo da listagem acabou";
  } else {
    versao.conferencia = Conferencia::Ilegivel;
  }
}

}  // namespace

std::vector<VersaoNoServidor> LeVersoesNoServidor(const fs::path& servidor,
                                                  const std::u16string& arquivo, bool confere,
                                                  const std::function<void()>& sinal,
                                                  std::chrono::steady_clock::time_point ate,
                                                  bool backups) {
  const std::u16string nservidor = plataforma::TextoDeCaminho(servidor);
  const DiretorioLocal dir(nservidor, arquivo);
  // The published name goes in first and is the only one flagged true; that flag later decides
  // which digest and which statement belong to a file.
  std::vector<std::pair<std::u16string, bool>> nomes{{arquivo, true}};
  for (const auto& [ordem, nome] : dir.Backups()) nomes.emplace_back(nome, false);

  // What was published for each: the digest beside the program, and the list of the backups'.
  std::optional<std::string> publicado;
  std::vector<std::pair<std::u16string, std::string>> dosBackups;
  if (confere) {
    // A digest that cannot be read is treated like one that was never published: the file ends as
    // SemResumo and the listing goes on.
    if (auto lido = LeResumoPublicado(dir.Em(NomeResumo(arquivo))); lido) publicado = lido.valor();
    dosBackups = LeArquivoDeResumosDosBackups(dir.Em(NomeResumosDosBackups(arquivo)));
  }

  std::vector<VersaoNoServidor> versoes;
  for (const auto& [nome, publicada] : nomes) {
    const fs::path caminho = dir.Em(nome);
    const auto estado = plataforma::EstadoDoArquivo(caminho);
    // A name without a readable state is dropped without an error, so the result may hold backups
    // and no published entry, or be empty. Callers have to handle both.
    if (!estado) continue;
    // A link, a device or a pipe under a backup's name is listed, never read.
    if (auto comum = plataforma::ArquivoComum(caminho); !comum) {
      // The version is left empty too, since finding it would mean opening the file. The entry
      // still carries its time and size, so it sorts among the others and shows why it was not
      // read.
      versoes.push_back({nome,
                         publicada,
                         std::nullopt,
                         estado.valor().modificado,
                         estado.valor().tamanho,
                         Conferencia::NaoLido,
                         {},
                         std::nullopt,
                         Motivo(comum.erro())});
      continue;
    }
    // SemResumo is the starting value and also the final one when `confere` is false; `sha256` and
    // `declaracao` then stay empty.
    VersaoNoServidor versao{nome,
                            publicada,
                            plataforma::VersaoDoArquivo(caminho),
                            estado.valor().modificado,
                            estado.valor().tamanho,
                            Conferencia::SemResumo,
                            {},
                            std::nullopt,
                            {}};
    sinal();
    // The rule about backups is tested before the clock, so a backup the caller did not want read
    // gives that reason even when the time is over as well. In both cases the entry is kept with
    // its version, time and size; only the digest and the statement are missing.
    if (confere && !publicada && !backups) {
      versao.conferencia = Conferencia::NaoLido;
      versao.motivo = u"o relatório não lê os backups";
    } else if (confere && std::chrono::steady_clock::now() >= ate) {
      versao.conferencia = Conferencia::NaoLido;
      versao.motivo = u"o tempo da listagem acabou";
    } else if (confere) {
      // The published file's digest comes from its own file, a backup's from the shared list by
      // exact name. The loop does not stop at a match, so if a name is listed twice the last
      // digest counts; a name not listed stays without one.
      std::optional<std::string> esperado = publicada ? publicado : std::nullopt;
      if (!publicada) {
        for (const auto& [backup, resumo] : dosBackups) {
          if (backup == nome) esperado = resumo;
        }
      }
      // Reads at most kDeclaracaoMaxima. A failed read leaves `declaracao` empty, which
      // TextoDaAssinaturaDe shows as no signature rather than as an error.
      if (auto declaracao = plataforma::LeInicioSeExiste(
              dir.Em(NomeDeclaracao(publicada ? arquivo : nome)), kDeclaracaoMaxima);
          declaracao) {
        versao.declaracao = declaracao.valor();
      }
      Confere(versao, caminho, esperado, estado.valor().tamanho, sinal, ate);
    }
    versoes.push_back(std::move(versao));
  }
  // Newest first; of one time, the published one, then the later backup name.
  std::sort(versoes.begin(), versoes.end(), [](const auto& a, const auto& b) {
    // Each level is reached only when the one above it ties, which gives std::sort the strict
    // ordering it requires and makes the result independent of the order in which the backups were
    // found.
    if (a.modificado != b.modificado) return a.modificado > b.modificado;
    if (a.publicada != b.publicada) return a.publicada;
    return a.nome > b.nome;
  });
  return versoes;
}

Resultado<VersaoNoServidor> EscolheVolta(const std::vector<VersaoNoServidor>& versoes,
                                         const std::optional<plataforma::Versao>& pedida) {
  const auto publicada =
      std::find_if(versoes.begin(), versoes.end(), [](const auto& v) { return v.publicada; });
  // Decides whether an entry can be gone back to; the published file never can. With 2.1 published
  // and backups 2.1, 2.0 and 1.9, the 2.1 backup is passed over and whichever of the other two
  // comes first in the list is taken: file time decides, not the higher version.
  const auto serve = [&](const VersaoNoServidor& v) {
    if (v.publicada) return false;
    // An entry without a version never equals `pedida`, which holds a value here.
    if (pedida) return v.versao == pedida;
    if (publicada == versoes.end()) return true;
    if (publicada->versao) return v.versao && *v.versao < *publicada->versao;
    // With no published version to compare, different bytes are the test. A backup with no digest
    // counts as different, so it can be picked here and then be refused below for its
    // `conferencia`.
    return v.sha256.empty() || v.sha256 != publicada->sha256;
  };
  // Newest first already.
  const auto escolhida = std::find_if(versoes.begin(), versoes.end(), serve);
  if (escolhida == versoes.end()) {
    if (pedida) {
      return Erro{u"não há backup da versão " + plataforma::TextoDaVersao(*pedida) +
                  u" no servidor. Nada foi feito."};
    }
    if (publicada != versoes.end() && publicada->versao) {
      return Erro{u"não há backup de versão anterior à " +
                  plataforma::TextoDaVersao(*publicada->versao) + u" no servidor. Nada foi feito."};
    }
    return Erro{u"não há backup no servidor para onde voltar. Nada foi feito."};
  }
  // A chosen backup that fails these checks ends the search with an error; no older one is tried
  // in its place, so the user never gets a version other than the one the rule picked. SemResumo
  // is not refused.
  if (escolhida->conferencia == Conferencia::NaoConfere) {
    return Erro{u"o backup " + escolhida->nome +
                u" não confere com o resumo publicado para ele; ele não foi publicado de novo. "
                u"Nada foi feito."};
  }
  if (escolhida->conferencia == Conferencia::Ilegivel) {
    return Erro{u"o backup " + escolhida->nome + u" não pôde ser lido. Nada foi feito."};
  }
  if (escolhida->conferencia == Conferencia::NaoLido) {
    return Erro{u"o backup " + escolhida->nome + u" não foi lido (" + escolhida->motivo +
                u"); ele não foi publicado de novo. Nada foi feito."};
  }
  return *escolhida;
}

std::vector<VersaoNoServidor> PelaAssinatura(const std::vector<VersaoNoServidor>& versoes,
                                             const Assinante& assinante,
                                             const std::u16string& arquivo) {
  // Each statement verified once, not at every comparison.
  std::vector<std::pair<std::uint64_t, const VersaoNoServidor*>> numeradas;
  for (const auto& v : versoes) {
    const auto minha = assinante.DestaChave(v.declaracao);
    const bool dela = minha && minha->arquivo == arquivo && minha->sha256 == v.sha256;
    // Adding one keeps zero for entries without a matching statement: number 0 ranks as 1 and
    // number 7 as 8, both ahead of the unsigned ones.
    numeradas.emplace_back(dela ? minha->numero + 1 : 0, &v);
  }
  // The sort must be stable, since the entries that share a zero have to keep the order they came
  // in.
  std::stable_sort(numeradas.begin(), numeradas.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<VersaoNoServidor> ordenadas;
  for (const auto& [numero, v] : numeradas) ordenadas.push_back(*v);
  return ordenadas;
}

std::u16string TamanhoEmBytes(std::uint64_t tamanho) {
  const std::string digitos = std::to_string(tamanho);
  std::string texto;
  for (std::size_t i = 0; i < digitos.size(); ++i) {
    // A dot goes in where the digits left are a multiple of three. For 1234567 that is at i = 1
    // (six left) and i = 4 (three left), giving 1.234.567; the test on `i` keeps 123456 from
    // starting with a dot.
    if (i > 0 && (digitos.size() - i) % 3 == 0) texto += '.';
    texto += digitos[i];
  }
  return Ascii(texto + " bytes");
}

std::u16string TextoDaConferencia(Conferencia conferencia, const std::u16string& motivo) {
  switch (conferencia) {
    case Conferencia::Confere:
      return u"confere";
    case Conferencia::NaoConfere:
      return u"NÃO CONFERE";
    case Conferencia::SemResumo:
      return u"sem resumo";
    case Conferencia::Ilegivel:
      return u"ilegível";
    case Conferencia::NaoLido:
      return u"não lido (" + motivo + u")";
  }
  return {};
}

namespace {

// "assinada, número N", "sem assinatura" or "assinatura não confere", of `v` under `chave`.
std::u16string TextoDaAssinaturaDe(const VersaoNoServidor& v, const std::u16string& arquivo,
                                   const std::string& chave) {
  if (!v.declaracao) return u"sem assinatura";
  const auto lida = LeDeclaracao(*v.declaracao);
  const auto certa =
      lida ? plataforma::Verifica(chave, lida->corpo, lida->assinatura) : Resultado<bool>(false);
  // A valid signature is not enough: the statement must also name this file, digest and size, or
  // one signed for other bytes would pass. The order matters, because `lida` is dereferenced only
  // after `certa` has proved that it parsed.
  if (!certa || !certa.valor() || lida->declaracao.arquivo != arquivo ||
      lida->declaracao.sha256 != v.sha256 || lida->declaracao.tamanho != v.tamanho) {
    return u"assinatura não confere";
  }
  return u"assinada, número " + Numero(lida->declaracao.numero);
}

}  // namespace

std::u16string TextoDasVersoes(const std::vector<VersaoNoServidor>& versoes,
                               const std::u16string& arquivo, const std::u16string& servidor,
                               const std::string& chave) {
  std::u16string texto = u"Versões do " + arquivo + u" em " + servidor + u":";
  if (std::none_of(versoes.begin(), versoes.end(), [](const auto& v) { return v.publicada; })) {
    texto += u"\n  (nenhuma versão publicada)";
  }
  struct Linha {
    std::u16string papel, versao, data, tamanho, conferencia, nome;
  };
  std::vector<Linha> linhas;
  // Widths need a full pass over the rows before the first one can be printed, hence the rows are
  // stored and written in a second loop.
  std::size_t largura[5] = {};
  for (const auto& v : versoes) {
    Linha linha{v.publicada ? u"publicada" : u"backup",
                v.versao ? plataforma::TextoDaVersao(*v.versao) : u"sem versão",
                DataDoArquivo(v.modificado),
                TamanhoEmBytes(v.tamanho),
                u"resumo " + TextoDaConferencia(v.conferencia, v.motivo) +
                    (chave.empty() ? u"" : u", " + TextoDaAssinaturaDe(v, arquivo, chave)),
                v.nome};
    // These point into `linha`, so they must be used before it is moved into `linhas`.
    const std::u16string* colunas[5] = {&linha.papel, &linha.versao, &linha.data, &linha.tamanho,
                                        &linha.conferencia};
    for (int i = 0; i < 5; ++i) largura[i] = std::max(largura[i], colunas[i]->size());
    linhas.push_back(std::move(linha));
  }
  for (const auto& linha : linhas) {
    texto += u"\n  " + Preenche(linha.papel, largura[0]) + u"  " +
             Preenche(linha.versao, largura[1]) + u"  " + linha.data + u"  " +
             Preenche(linha.tamanho, largura[3], true) + u"  " +
             Preenche(linha.conferencia, largura[4]) + u"  " + linha.nome;
  }
  return texto;
}

Conclusao ListaAsVersoes(const Parametros& parametros, VistaAtualizacao& vista) {
  const std::u16string& F = parametros.Arquivo;
  DiretorioDePublicacao servidor(parametros, vista);
  if (F.empty() || NomeComCaminho(F)) {
    return {Desfecho::Recusado, u"Informe o nome do arquivo nas configurações."};
  }
  if (auto conferiu = servidor.Confere(); !conferiu) {
    return {Desfecho::Recusado, ComMaiuscula(conferiu.erro().descricao)};
  }
  // The work captures its own copies of the directory, name and end time. Two limits apply: the
  // wait's deadline, which `Sinal` answers as reading goes on, and `ate`, fixed before the work
  // starts. With a deadline of 10 seconds, `ate` falls 60 seconds ahead.
  const auto versoes = AguardaComPrazo(
      vista,
      [dir = plataforma::CaminhoDeTexto(parametros.Servidor), F,
       ate = std::chrono::steady_clock::now() +
             kPrazosDaListagem * std::chrono::seconds(PrazoDe(parametros))](Andamento& andamento) {
        return LeVersoesNoServidor(
            dir, F, true, [&] { andamento.Sinal(); }, ate);
      },
      std::chrono::seconds(PrazoDe(parametros)));
  if (!versoes) return {Desfecho::Recusado, ComMaiuscula(servidor.NaoRespondeu())};
  if (versoes->empty()) {
    return {Desfecho::Recusado,
            u"Nada do " + F + u" foi publicado em " + parametros.Servidor + u"."};
  }
  // With the settings' key, whether each file is what that key signed.
  std::string chave;
  // An empty key leaves signatures out of the text altogether; a key that cannot be read refuses
  // the listing instead of printing it without them.
  if (!parametros.Chave.empty()) {
    auto lida = ChaveDasConfiguracoes(parametros.Chave);
    if (!lida) return {Desfecho::Recusado, lida.erro().descricao};
    chave = std::move(lida).valor();
  }
  Conclusao conclusao{Desfecho::Atualizado,
                      TextoDasVersoes(*versoes, F, parametros.Servidor, chave)};
  // One such file is enough for Falhou, though the full text is still returned. SemResumo does not
  // count against the outcome, nor does what the signature column says.
  for (const auto& v : *versoes) {
    if (v.conferencia == Conferencia::NaoConfere || v.conferencia == Conferencia::Ilegivel ||
        v.conferencia == Conferencia::NaoLido) {
      conclusao.desfecho = Desfecho::Falhou;
    }
  }
  return conclusao;
}

std::vector<VersaoNoServidor> VersoesNoServidorDasConfiguracoes() {
  const Parametros parametros = LeConfiguracoes();
  if (parametros.Servidor.empty() || parametros.Arquivo.empty() ||
      NomeComCaminho(parametros.Arquivo)) {
    return {};
  }
  VistaMuda vista;
  auto versoes = AguardaComPrazo(
      vista,
      [dir = plataforma::CaminhoDeTexto(parametros.Servidor), F = parametros.Arquivo,
       ate = std::chrono::steady_clock::now() +
             kPrazosDaListagem * std::chrono::seconds(PrazoDe(parametros))](Andamento& andamento) {
        // Checked inside the work, so that a server slow to answer even this is covered by the
        // deadline.
        if (!plataforma::DiretorioExiste(dir)) return std::vector<VersaoNoServidor>();
        return LeVersoesNoServidor(
            dir, F, true, [&] { andamento.Sinal(); }, ate, false);
      },
      std::chrono::seconds(PrazoDe(parametros)));
  // A wait that ran out gives an empty list, which the caller cannot tell from a directory with
  // nothing in it.
  return versoes ? std::move(*versoes) : std::vector<VersaoNoServidor>();
}

}  // namespace nucleo
