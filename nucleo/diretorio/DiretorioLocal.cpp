#include "nucleo/diretorio/DiretorioLocal.h"

#include <algorithm>
#include <atomic>

#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/Textos.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Programa.h"
#include "plataforma/Relogio.h"
#include "plataforma/Texto.h"
#include "plataforma/Trava.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

bool Ocupado(const fs::path& caminho) {
  return plataforma::ArquivoExiste(caminho) || plataforma::DiretorioExiste(caminho);
}

// Parameters that name a program in a local directory at all.
bool NomeValido(const Parametros& parametros) {
  return !parametros.Arquivo.empty() && !NomeComCaminho(parametros.Arquivo) &&
         !parametros.Local.empty();
}

}  // namespace

std::u16string NomeTemporario(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".atualizando";
}

std::u16string NomeRegistro(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".em-andamento";
}

std::u16string NomeRol(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".backups";
}

fs::path CaminhoEm(const std::u16string& diretorio, const std::u16string& nome) {
  return plataforma::CaminhoDeTexto(diretorio +
                                    static_cast<char16_t>(fs::path::preferred_separator) + nome);
}

bool NomeComCaminho(std::u16string_view nome) {
  return nome.find_first_of(u"\\/:") != std::u16string_view::npos || nome == u"." || nome == u"..";
}

DiretorioLocal::DiretorioLocal(std::u16string nlocal, std::u16string F)
    : nlocal_(std::move(nlocal)),
      F_(std::move(F)),
      local_(CaminhoEm(nlocal_, F_)),
      temporario_(CaminhoEm(nlocal_, NomeTemporario(F_))),
      registro_(CaminhoEm(nlocal_, NomeRegistro(F_))),
      trava_(CaminhoEm(nlocal_, std::u16string(kNomeTrava))),
      rol_(CaminhoEm(nlocal_, NomeRol(F_))) {}

std::vector<std::pair<OrdemBackup, std::u16string>> DiretorioLocal::Backups() const {
  std::vector<std::pair<OrdemBackup, std::u16string>> backups;
  if (auto nomes = plataforma::ListaDiretorio(plataforma::CaminhoDeTexto(nlocal_))) {
    for (const auto& nome : nomes.valor()) {
      if (auto ordem = LeNomeBackup(F_, nome)) backups.emplace_back(*ordem, nome);
    }
  }
  std::sort(backups.begin(), backups.end());
  return backups;
}

std::vector<std::u16string> DiretorioLocal::LeRol() const {
  std::vector<std::u16string> nomes;
  const auto lido = plataforma::LeArquivo(rol_);
  if (!lido) return nomes;
  const std::u16string texto = plataforma::DeUtf8(lido.valor());
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find(u'\n', inicio);
    if (fim == std::u16string::npos) fim = texto.size();
    std::u16string nome = texto.substr(inicio, fim - inicio);
    if (!nome.empty() && nome.back() == u'\r') nome.pop_back();
    if (LeNomeBackup(F_, nome)) nomes.push_back(std::move(nome));
    inicio = fim + 1;
  }
  return nomes;
}

std::vector<std::pair<OrdemBackup, std::u16string>> DiretorioLocal::BackupsProprios() const {
  const auto rol = LeRol();
  auto backups = Backups();
  std::erase_if(backups, [&](const auto& backup) {
    return std::find(rol.begin(), rol.end(), backup.second) == rol.end();
  });
  return backups;
}

void DiretorioLocal::AnotaBackup(const std::u16string& nome) const {
  std::vector<std::u16string> rol;
  if (plataforma::ArquivoExiste(rol_)) {
    rol = LeRol();
  } else if (auto nomes = plataforma::ListaDiretorio(plataforma::CaminhoDeTexto(nlocal_))) {
    // The list begins: the backups already there are this program's unless another program has a
    // name that gives backups of the same names.
    const std::u16string_view narq =
        std::u16string_view(F_).substr(0, F_.size() - std::min<std::size_t>(F_.size(), 4));
    const bool outro = std::any_of(nomes.valor().begin(), nomes.valor().end(), [&](const auto& n) {
      return n != F_ && n.size() == F_.size() && std::u16string_view(n).starts_with(narq);
    });
    if (!outro) {
      for (const auto& [ordem, existente] : Backups()) rol.push_back(existente);
    }
  }
  if (std::find(rol.begin(), rol.end(), nome) == rol.end()) rol.push_back(nome);
  MantemNoRol(rol);
}

void DiretorioLocal::EsqueceBackup(const std::u16string& nome) const {
  if (!plataforma::ArquivoExiste(rol_)) return;
  auto rol = LeRol();
  std::erase(rol, nome);
  MantemNoRol(rol);
}

void DiretorioLocal::MantemNoRol(const std::vector<std::u16string>& restantes) const {
  std::string texto;
  for (const auto& nome : restantes) texto += plataforma::ParaUtf8(nome) + "\n";
  [[maybe_unused]] const auto gravou = plataforma::SubstituiArquivo(rol_, texto);
}

std::size_t DiretorioLocal::Poda(int manter, const std::optional<fs::path>& feito) const {
  const auto backups = BackupsProprios();
  std::vector<std::u16string> restantes;
  const std::size_t apagar =
      backups.size() - std::min(backups.size(), static_cast<std::size_t>(std::max(manter, 0)));
  for (std::size_t i = 0; i < backups.size(); ++i) {
    const std::u16string& nome = backups[i].second;
    const bool fica =
        i >= apagar || (feito && plataforma::TextoDeCaminho(feito->filename()) == nome);
    if (fica || !plataforma::ApagaArquivo(Em(nome))) restantes.push_back(nome);
  }
  MantemNoRol(restantes);
  return backups.size() - restantes.size();
}

fs::path DiretorioLocal::NovoBackup(const plataforma::DataHora& agora) const {
  int vez = 1;
  for (const auto& [ordem, nome] : Backups()) {
    if (ordem.quando == ChaveDoMomento(agora)) vez = std::max(vez, ordem.vez + 1);
  }
  fs::path destino = Em(NomeBackup(F_, agora, vez));
  while (Ocupado(destino) && vez < 100000) destino = Em(NomeBackup(F_, agora, ++vez));
  return destino;
}

Resultado<std::optional<AssinadaInstalada>> DiretorioLocal::AssinadaSob(
    std::u16string_view chave) const {
  return LeAssinadaSob(Em(NomeRegistroDaAssinatura(F_)), chave);
}

Resultado<void> DiretorioLocal::AnotaAssinada(std::u16string_view chave,
                                              const AssinadaInstalada& instalada) const {
  return AnotaAssinadaEm(Em(NomeRegistroDaAssinatura(F_)), chave, instalada);
}

Resultado<void> DiretorioLocal::PoeAssinadasAProva() const {
  return PoeAssinadasAProvaEm(Em(NomeRegistroDaAssinatura(F_)));
}

std::optional<OrigemDaCopia> DiretorioLocal::Origem(const plataforma::EstadoArquivo& local) const {
  const auto lido = plataforma::LeInicioSeExiste(Em(NomeOrigem(F_)), 4096);
  if (!lido || !lido.valor()) return std::nullopt;
  return OrigemDoTexto(*lido.valor(), local);
}

void DiretorioLocal::AnotaOrigem(const std::optional<OrigemDaCopia>& origem) const {
  const fs::path registro = Em(NomeOrigem(F_));
  const auto copia = plataforma::EstadoDoArquivo(local_);
  if (origem && copia &&
      plataforma::SubstituiArquivo(registro, TextoDaOrigem(*origem, copia.valor()))) {
    return;
  }
  [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(registro);
}

Resultado<void> DiretorioLocal::Desfaz(const std::optional<fs::path>& backup) const {
  [[maybe_unused]] const auto sobra = plataforma::ApagaArquivo(temporario_);
  if (backup) {
    if (auto r = plataforma::RenomeiaArquivo(*backup, local_); !r) return r;
    EsqueceBackup(plataforma::TextoDeCaminho(backup->filename()));
  }
  [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(registro_);
  return {};
}

Resultado<void> DiretorioLocal::GravaRegistro(const std::u16string& backup) const {
  [[maybe_unused]] const auto antigo = plataforma::ApagaArquivo(registro_);
  return plataforma::CriaArquivoDuravel(registro_, plataforma::ParaUtf8(backup) + "\n");
}

Resultado<void> DiretorioLocal::Instala(std::optional<std::uint64_t> tamanho) const {
  const auto copia = plataforma::TamanhoArquivo(temporario_);
  if (!copia) return copia.erro();
  if (tamanho && copia.valor() != *tamanho) {
    return Erro{u"a cópia ficou com " + Numero(copia.valor()) +
                u" bytes, e o arquivo do servidor tem " + Numero(*tamanho)};
  }
  plataforma::PontoDeFalha("descarregado");
  if (auto moveu = plataforma::RenomeiaArquivo(temporario_, local_); !moveu) return moveu.erro();
  plataforma::PontoDeFalha("instalado");
  return {};
}

void DiretorioLocal::Encerra() const {
  [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(registro_);
}

std::optional<DiretorioLocal::Reparo> DiretorioLocal::Repara() const {
  auto lido = plataforma::LeArquivo(registro_);
  if (!lido) return std::nullopt;
  [[maybe_unused]] const auto sobra = plataforma::ApagaArquivo(temporario_);
  std::u16string backup = plataforma::DeUtf8(lido.valor());
  while (!backup.empty() && (backup.back() == u'\n' || backup.back() == u'\r')) {
    backup.pop_back();
  }
  std::optional<Reparo> texto;
  // The record names a backup of this very program, never any other path: whatever it holds,
  // nothing but such a backup is ever moved.
  if (!backup.empty() && LeNomeBackup(F_, backup)) {
    const fs::path anterior = Em(backup);
    if (!plataforma::ArquivoExiste(local_) && plataforma::ArquivoExiste(anterior)) {
      if (auto voltou = plataforma::RenomeiaArquivo(anterior, local_); !voltou) {
        // The record stays, so that the next start tries again.
        return Reparo{u"A atualização anterior do " + F_ +
                          u" foi interrompida, e não foi possível restaurar a versão anterior (" +
                          Motivo(voltou.erro()) + u"): ela está em " + backup + u".",
                      false};
      }
      texto = Reparo{u"A atualização anterior do " + F_ +
                     u" foi interrompida; a versão anterior foi restaurada."};
      EsqueceBackup(backup);
    } else if (plataforma::ArquivoExiste(local_) && plataforma::ArquivoExiste(anterior)) {
      texto = Reparo{u"A atualização anterior do " + F_ +
                     u" foi interrompida depois de instalar a versão nova, que foi mantida."};
      [[maybe_unused]] const auto aProva = PoeAssinadasAProva();
    }
  }
  [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(registro_);
  return texto;
}

Resultado<std::optional<plataforma::Trava>> EsperaTrava(const fs::path& arquivo,
                                                        std::chrono::milliseconds espera,
                                                        const std::function<void()>& esperando,
                                                        const std::function<bool()>& desistir,
                                                        const std::u16string& ocupada) {
  const auto prazo = std::chrono::steady_clock::now() + espera;
  bool disse = false;
  for (;;) {
    auto tentou = plataforma::Trava::Tenta(arquivo);
    if (!tentou) return std::optional<plataforma::Trava>();
    if (tentou.valor()) return tentou;
    if (!std::exchange(disse, true)) esperando();
    if (std::chrono::steady_clock::now() >= prazo || desistir()) return Erro{ocupada};
    plataforma::Pausa(std::chrono::milliseconds(100));
  }
}

std::optional<fs::path> CopiaLocal(const Parametros& parametros) {
  if (!NomeValido(parametros)) return std::nullopt;
  return CaminhoEm(parametros.Local, parametros.Arquivo);
}

std::optional<DiretorioLocal::Reparo> ReparaInterrompida(const Parametros& parametros) {
  if (!NomeValido(parametros)) return std::nullopt;
  const DiretorioLocal dir(parametros.Local, parametros.Arquivo);
  if (!plataforma::ArquivoExiste(dir.Registro())) return std::nullopt;
  auto trava = plataforma::Trava::Tenta(dir.ArquivoTrava());
  if (!trava || !trava.valor()) return std::nullopt;
  return dir.Repara();
}

Resultado<std::optional<plataforma::Trava>> TravaComEspera(
    VistaAtualizacao& vista, const DiretorioLocal& dir, std::chrono::milliseconds espera,
    const std::u16string& F, const std::function<void(const std::u16string&)>& mostra) {
  using Tentativa = Resultado<std::optional<plataforma::Trava>>;
  // The face says so once the worker finds the lock held.
  std::atomic<bool> esperando{false};
  bool disse = false;
  return Aguarda(
      vista,
      [&](const std::function<void()>& acorda) -> Tentativa {
        return EsperaTrava(
            dir.ArquivoTrava(), espera,
            [&] {
              esperando = true;
              acorda();
            },
            [] { return false; }, u"Outra atualização do " + F + u" está em andamento.");
      },
      [&] {
        if (disse || !esperando) return;
        disse = true;
        mostra(u"Aguardando outra atualização do " + F + u"...");
      });
}

}  // namespace nucleo
