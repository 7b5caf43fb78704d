#include "Cenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "Falhas.h"
#include "Filhos.h"
#include "Sistema.h"
#include "Temporario.h"
#include "nucleo/diretorio/OrigemDaCopia.h"
#include "plataforma/Plataforma.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<int> Barras(std::initializer_list<int> posicoes) { return posicoes; }

std::string Grande() {
  std::string conteudo(4 * 1024 * 1024 + 5, '\0');
  // The pattern repeats every 253 bytes, an odd length, so a block of a power-of-two size that is
  // lost or written twice shows up in the comparison.
  for (std::size_t i = 0; i < conteudo.size(); ++i) conteudo[i] = static_cast<char>(i * 7 % 253);
  return conteudo;
}

std::u16string Troca(std::u16string texto, std::u16string_view de, std::u16string_view para) {
  // The search resumes after the inserted text, so a replacement that contains `de` is not
  // expanded again. `de` must not be empty, or the loop would find it for ever.
  for (auto i = texto.find(de); i != std::u16string::npos; i = texto.find(de, i + para.size())) {
    texto.replace(i, de.size(), para);
  }
  return texto;
}

void ConfereTexto(const std::u16string& visto, const std::u16string& esperado) {
  // `esperado` may still hold {motivo}, which expande leaves alone because the system's reason is
  // not known beforehand.
  EXPECT_TRUE(CasaComMotivo(visto, esperado))
      << plataforma::ParaUtf8(visto) << "\n  expected: " << plataforma::ParaUtf8(esperado);
}

std::tuple<int, int, int, int, int, int> Ordem(const plataforma::DataHora& d) {
  // Largest unit first, so comparing two tuples compares the moments in time.
  return {d.ano, d.mes, d.dia, d.hora, d.minuto, d.segundo};
}

// The backup of `arquivo` made between `antes` and `depois`, at its `vez`-th free name: true when
// `nome` is one.
bool EhBackup(const std::u16string& nome, const std::u16string& arquivo,
              const plataforma::DataHora& antes, const plataforma::DataHora& depois, int vez) {
  // The run may cross a second, so each one in the range is tried, both ends included: from
  // 10:00:59 to 10:01:01 there are three candidate names.
  for (plataforma::DataHora t = antes; Ordem(t) <= Ordem(depois); t = Soma(t, 1)) {
    if (nome == nucleo::NomeBackup(arquivo, t, vez)) return true;
  }
  return false;
}

}  // namespace

// Turns the date into seconds since 1970, adds, and turns the sum back, so carries and leap years
// need no cases of their own: 2024-02-28 23:59:59 plus 1 is 2024-02-29 00:00:00. `segundos` may be
// negative.
plataforma::DataHora Soma(const plataforma::DataHora& quando, long long segundos) {
  // Days since 1970-01-01 of a civil date, and back.
  const auto dias = [](long long a, long long m, long long d) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before.
    a -= m <= 2;
    // The calendar repeats every 400 years, or 146097 days. Taking off 399 makes the division
    // round down for negative years, where C++ would round towards zero.
    const long long era = (a >= 0 ? a : a - 399) / 400;
    const long long ano = a - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0 for
    // March, 31 for April, 61 for May.
    const long long doAno = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so the latter comes out as 0.
    return era * 146097 + (ano * 365 + ano / 4 - ano / 100 + doAno) - 719468;
  };
  long long total = dias(quando.ano, quando.mes, quando.dia) * 86400 + quando.hora * 3600 +
                    quando.minuto * 60 + quando.segundo + segundos;
  // Rounds down as well: a total of -1 gives day -1 and second 86399, which is 23:59:59 on the day
  // before.
  long long z = (total >= 0 ? total : total - 86399) / 86400;
  const long long s = total - z * 86400;
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doEra = z - era * 146097;
  // The terms take out the leap days before dividing. Day 1460 is the leap day that ends year 3:
  // 1459 / 365 gives 3, where 1460 / 365 would already give 4.
  const long long ano = (doEra - doEra / 1460 + doEra / 36524 - doEra / 146096) / 365;
  const long long doAno = doEra - (365 * ano + ano / 4 - ano / 100);
  // Undoes the month formula: day 30 gives 0, still March, and day 31 gives 1, April.
  const long long mp = (5 * doAno + 2) / 153;
  const long long mes = mp < 10 ? mp + 3 : mp - 9;
  // January and February get back the year that counting from March took from them.
  return {static_cast<int>(ano + era * 400 + (mes <= 2)),
          static_cast<int>(mes),
          static_cast<int>(doAno - (153 * mp + 2) / 5 + 1),
          static_cast<int>(s / 3600),
          static_cast<int>(s / 60 % 60),
          static_cast<int>(s % 60)};
}

// An entry names only what differs from the defaults of Cenario. `barras` is the exact sequence of
// positions: 3 appears only when a running program is closed, 7 only when a local copy is renamed,
// and a lone 1 means the checks refused the run. A new stage in the update therefore changes many
// entries.
std::vector<Cenario> Cenarios() {
  const std::u16string ok = u"Arquivo Calvorina.exe Atualizado com sucesso!";
  std::vector<Cenario> c;
  c.push_back({.nome = "sem_programa_sem_copia_local",
               .barras = Barras({1, 2, 5, 6, 8, 9, 10}),
               .ultimo = ok});
  c.push_back({.nome = "copia_local_vira_backup",
               .noLocal = "versao velha",
               .barras = Barras({1, 2, 5, 6, 7, 8, 9, 10}),
               .ultimo = ok});
  c.push_back({.nome = "programa_rodando",
               .rodando = true,
               .barras = Barras({1, 2, 3, 5, 6, 7, 8, 9, 10}),
               .ultimo = ok});
  c.push_back({.nome = "nome_com_branco",
               .arquivo = u"Calvorina Nova.exe",
               .rodando = true,
               .barras = Barras({1, 2, 3, 5, 6, 7, 8, 9, 10}),
               .ultimo = u"Arquivo Calvorina Nova.exe Atualizado com sucesso!"});
  c.push_back({.nome = "nome_de_quatro_caracteres",
               .arquivo = u"Calv",
               .noLocal = "versao velha",
               .barras = Barras({1, 2, 5, 6, 7, 8, 9, 10}),
               .ultimo = u"Arquivo Calv Atualizado com sucesso!"});
  c.push_back({.nome = "nome_de_backup_tomado",
               .noLocal = "versao velha",
               .backupsOcupados = true,
               .barras = Barras({1, 2, 5, 6, 7, 8, 9, 10}),
               .ultimo = ok});
  c.push_back({.nome = "servidor_sem_o_arquivo",
               .noServidor = std::nullopt,
               .rodando = true,
               .barras = Barras({1}),
               .ultimo = u"Arquivo Calvorina.exe não encontrado no servidor!",
               .sucesso = false});
  c.push_back({.nome = "nome_vazio",
               .arquivo = u"",
               .noLocal = "versao velha",
               .barras = Barras({1}),
               .ultimo = u"Informe o nome do arquivo a ser atualizado!",
               .sucesso = false});
  c.push_back({.nome = "nome_com_caminho",
               .arquivo = u"..\\Calvorina.exe",
               .barras = Barras({1}),
               .ultimo = u"O nome do arquivo não pode conter caminho: ..\\Calvorina.exe",
               .sucesso = false});
  c.push_back({.nome = "servidor_vazio",
               .rodando = true,
               .textoServidor = u"",
               .barras = Barras({1}),
               .ultimo = u"Caminho do servidor não encontrado: ",
               .sucesso = false});
  // {local} becomes the path of the scenario's own directory, so the suffix names a sibling of it.
  c.push_back({.nome = "local_inexistente",
               .textoLocal = u"{local}-nao-existe",
               .barras = Barras({1}),
               .ultimo = u"Caminho local não encontrado: {local}-nao-existe",
               .sucesso = false});
  c.push_back(
      {.nome = "copia_interrompida",
       .noServidor = Grande(),
       .noLocal = "versao velha",
       .falha = Falha::CopiaInterrompida,
       .barras = Barras({1, 2, 5, 6, 7, 8, 9}),
       .ultimo = u"Falha ao copiar o Calvorina.exe: {motivo}. A versão anterior foi mantida.",
       .sucesso = false});
  // With no earlier version to bring back, position 7 is missing and so is the closing sentence
  // that says it was kept.
  c.push_back({.nome = "copia_interrompida_sem_copia_local",
               .noServidor = Grande(),
               .falha = Falha::CopiaInterrompida,
               .barras = Barras({1, 2, 5, 6, 8, 9}),
               .ultimo = u"Falha ao copiar o Calvorina.exe: {motivo}",
               .sucesso = false});
  // The run stops at the rename, before any copying, so 8 is never reached.
  c.push_back({.nome = "copia_local_presa",
               .noLocal = "versao velha",
               .falha = Falha::CopiaLocalPresa,
               .barras = Barras({1, 2, 5, 6, 7}),
               .ultimo = u"Não foi possível renomear o Calvorina.exe: {motivo}",
               .sucesso = false});
  return c;
}

void ConfereCenario(const Cenario& cenario,
                    const std::function<Visto(const nucleo::Parametros&)>& executa,
                    const std::function<std::u16string(const std::u16string&)>& esperadoDoErro) {
  const ServidorELocal dirs;
  const fs::path& servidor = dirs.servidor;
  const fs::path& local = dirs.local;
  const std::u16string& F = cenario.arquivo;
  const fs::path noServidor = servidor / plataforma::CaminhoDeTexto(F);
  const fs::path noLocal = local / plataforma::CaminhoDeTexto(F);
  if (cenario.noServidor && !F.empty()) {
    EscreveBytes(noServidor, *cenario.noServidor);
    fs::permissions(noServidor, fs::perms(0755));
    fs::last_write_time(noServidor, fs::last_write_time(noServidor) - 240h);
  }
  if (cenario.noLocal) EscreveBytes(noLocal, *cenario.noLocal);
  std::unique_ptr<Filho> filho;
  if (cenario.rodando) filho = std::make_unique<Filho>(CopiaAuxiliar(local, noLocal.filename()));
  if (cenario.backupsOcupados) {
    const plataforma::DataHora agora = plataforma::AgoraLocal();
    for (int s = 0; s < 30; ++s) {
      EscreveBytes(local / plataforma::CaminhoDeTexto(nucleo::NomeBackup(F, Soma(agora, s))),
                   "backup anterior");
    }
  }
  const auto antes = Conteudo(local);

  const std::u16string textoServidor = plataforma::TextoDeCaminho(servidor);
  const std::u16string textoLocal = plataforma::TextoDeCaminho(local);
  const auto expande = [&](const std::u16string& modelo) {
    return Troca(Troca(modelo, u"{servidor}", textoServidor), u"{local}", textoLocal);
  };
  const nucleo::Parametros parametros{
      cenario.textoServidor ? expande(*cenario.textoServidor) : textoServidor,
      cenario.textoLocal ? expande(*cenario.textoLocal) : textoLocal, F};

  std::optional<CopiaInterrompida> interrompida;
  std::optional<Preso> preso;
  if (cenario.falha == Falha::CopiaInterrompida) {
    interrompida.emplace(local / plataforma::CaminhoDeTexto(nucleo::NomeTemporario(F)));
    if (!interrompida->Ativa()) GTEST_SKIP() << "this system cannot break a copy off";
  }
  if (cenario.falha == Falha::CopiaLocalPresa) {
    preso.emplace(noLocal);
    if (!preso->Ativo()) GTEST_SKIP() << "this system cannot hold the local copy";
  }
  const plataforma::DataHora inicio = plataforma::AgoraLocal();
  const Visto desfecho = executa(parametros);
  const plataforma::DataHora fim = plataforma::AgoraLocal();
  interrompida.reset();
  preso.reset();

  EXPECT_EQ(desfecho.barras, cenario.barras);
  ASSERT_FALSE(desfecho.textos.empty());
  const std::u16string& ultimo = desfecho.textos.back();
  ConfereTexto(ultimo, expande(cenario.ultimo));
  EXPECT_EQ(desfecho.sucesso, cenario.sucesso);

  const auto depois = Conteudo(local);
  if (!cenario.sucesso) {
    EXPECT_EQ(plataforma::ParaUtf8(desfecho.erro), plataforma::ParaUtf8(esperadoDoErro(ultimo)));
    EXPECT_TRUE(depois == antes) << "the local directory changed";
    const bool conferido = cenario.barras.size() == 1;
    if (filho && conferido) {
      EXPECT_FALSE(filho->Terminou(0ms)) << "ended before the checks held";
    }
    return;
  }

  // The stages' texts, in order; the copy's percentages, rising, between its two texts.
  const std::u16string copiando = u"Atualizando " + F + u"...";
  std::vector<std::u16string> esperados = {u"Preparando Atualização do arquivo " + F,
                                           u"Verificando se o " + F + u" está aberto..."};
  if (cenario.rodando) esperados.push_back(u"Fechando o " + F + u" para a atualização!");
  esperados.push_back(u"Atualizando arquivo " + F);
  if (antes.contains(noLocal.filename().string())) {
    esperados.push_back(u"Renomeando o " + F + u" para atualização!");
  }
  esperados.insert(esperados.end(),
                   {copiando, copiando, u"Arquivo " + F + u" Atualizado com sucesso!"});
  std::vector<std::u16string> etapas;
  int percentual = -1;
  for (const auto& texto : desfecho.textos) {
    if (texto.starts_with(copiando + u" ") && texto.ends_with(u"%")) {
      const int agora = std::stoi(plataforma::ParaUtf8(texto.substr(copiando.size() + 1)));
      EXPECT_GE(agora, percentual);
      EXPECT_LE(agora, 100);
      percentual = agora;
    } else {
      etapas.push_back(texto);
    }
  }
  EXPECT_EQ(etapas, esperados);

  EXPECT_EQ(LeBytes(noLocal), *cenario.noServidor);
  if (filho) {
    EXPECT_TRUE(filho->Terminou(10s));
  }
  std::size_t backups = 0;
  // Beside the program, the record of the server's file it came from, for the next start.
  const std::string origem = plataforma::ParaUtf8(nucleo::NomeOrigem(F));
  EXPECT_TRUE(depois.contains(origem)) << "no record of what the copy came from";
  for (const auto& [nome, bytes] : depois) {
    if (nome == noLocal.filename().string() || nome == origem) continue;
    if (antes.contains(nome) && nome != noLocal.filename().string()) {
      EXPECT_EQ(bytes, antes.at(nome)) << nome << " was changed";
      continue;
    }
    ++backups;
    EXPECT_TRUE(EhBackup(plataforma::DeUtf8(nome), F, inicio, fim, cenario.backupsOcupados ? 2 : 1))
        << nome << " is no backup name of this run";
    EXPECT_EQ(bytes, antes.at(noLocal.filename().string()));
  }
  EXPECT_EQ(backups, antes.contains(noLocal.filename().string()) ? 1u : 0u);
  if (!EmWindows()) {
    // As the system's own copy does on Windows: the same bits, the same date.
    EXPECT_EQ(fs::status(noLocal).permissions(), fs::status(noServidor).permissions());
    EXPECT_EQ(fs::last_write_time(noLocal), fs::last_write_time(noServidor));
  }
}
