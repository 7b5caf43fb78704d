#pragma once

// The fleet at a glance: from the shared log (and its previous part), one row per workstation with
// its newest run, a summary, the last publication, and a self-contained HTML page of it all. The
// log is written by every workstation and by anyone who may write on the share: it is read as
// untrusted input, in one pass and in memory bounded by the number of workstations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nucleo {

// One line of the log, its fields as they were written (UTF-8, or whatever bytes came).
struct LinhaDoLogLida {
  std::string quando;
  std::string maquina;
  std::string usuario;
  int codigo = 0;
  std::string texto;
  // Empty in lines of five columns, written before the log had versions.
  std::string versao;
  std::string versaoServidor;
};

// The line's fields, or nothing when it does not have the log's columns (five or seven, a date
// and time, a whole exit code).
std::optional<LinhaDoLogLida> LeLinhaDoLog(std::string_view linha);

// Whether a closing text is a publication's, not a workstation's run.
bool EhPublicacao(std::string_view texto);

struct Relatorio {
  struct Estacao {
    LinhaDoLogLida linha;
    // "Atualizado", "Já atualizado", "Falhou" or "Nada feito".
    std::u16string resultado;
    // Its newest line is more than a week older than the log's newest.
    bool semNoticias = false;
  };
  // In the order the page shows them: failed, refused, then by version (oldest first) and name.
  std::vector<Estacao> estacoes;
  std::optional<LinhaDoLogLida> publicacao;
  // The newest version the log names in its server column.
  std::string versaoServidor;
  std::size_t ilegiveis = 0;
  std::u16string resumo;
};

// Takes in the log's lines as they come, piece by piece, and keeps only each workstation's newest.
class LeitorDoRelatorio {
 public:
  void Pedaco(std::string_view bytes);
  Relatorio Conclui();

 private:
  // A line, and its columns once they are read.
  struct Lida;
  void Linha(std::string_view linha);
  void Lote(std::vector<std::string_view>& linhas);
  void Toma(const Lida& lida);

  // Each workstation's newest line, whole (its fields are read once, at the end), found by name
  // through a flat table of hashes: a log holds far more lines than workstations, and each line
  // is one look there.
  struct Estacao {
    std::string maquina;
    std::string linha;
    // The date and time that begins `linha`, kept here so that a newer line is told at a look.
    std::array<char, 19> quando{};
  };
  std::vector<Estacao> estacoes_;
  std::vector<std::pair<std::size_t, std::uint32_t>> tabela_;
  std::string resto_;
  Estacao& Procura(std::string_view maquina, std::size_t hash, bool& nova);
  std::vector<std::string_view> lote_;
  std::optional<LinhaDoLogLida> publicacao_;
  std::string maisNova_;
  std::string quandoServidor_;
  std::string versaoServidor_;
  std::size_t ilegiveis_ = 0;
};

// The page, UTF-8, with every field escaped: no script, nothing loaded from elsewhere.
std::string PaginaDoRelatorio(const Relatorio& relatorio);
// The summary, the last publication and the table as lines of UTF-8 text (tab-separated columns).
std::string TextoDoRelatorio(const Relatorio& relatorio);

// The report of the log beside the settings file (and its ".1"), printed and written to
// `pagina` (empty: "Atualizador.html" beside the log). Answers the exit code: 2 when there is no
// log to read.
int GeraRelatorio(const std::u16string& pagina);

}  // namespace nucleo
