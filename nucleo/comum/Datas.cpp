/*
 * Converts dates to day counts and back with integer arithmetic, and formats dates as text. Both
 * conversions work in eras of 400 years (146097 days) whose years begin in March, and
 * SegundosDesde1970 uses one to compute and the other to check.
 */
#include "nucleo/comum/Datas.h"

#include <cstdio>

#include "plataforma/Texto.h"

namespace nucleo {

std::int64_t DiasDesde1970(std::int64_t ano, unsigned mes, unsigned dia) {
  // January and February belong to the year before, so a leap day is the last day of its year.
  ano -= mes <= 2;
  // Division truncates towards zero, so negative years are shifted first: year -1 gives era -1,
  // not 0.
  const std::int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
  const auto ano_da_era = static_cast<unsigned>(ano - era * 400);
  const unsigned dia_do_ano = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
  const unsigned dia_da_era = ano_da_era * 365 + ano_da_era / 4 - ano_da_era / 100 + dia_do_ano;
  // 1970-01-01 becomes year 1969, era 4, year 369 of the era, day 306: 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + static_cast<std::int64_t>(dia_da_era) - 719468;
}

void DataDosDias(std::int64_t dias, std::int64_t& ano, unsigned& mes, unsigned& dia) {
  dias += 719468;
  const std::int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
  const auto dia_da_era = static_cast<unsigned>(dias - era * 146097);
  // Takes out the leap days before dividing by 365; the era's last day, 146096, becomes 145999 and
  // gives year 399, where a plain division would give 400.
  const unsigned ano_da_era =
      (dia_da_era - dia_da_era / 1460 + dia_da_era / 36524 - dia_da_era / 146096) / 365;
  const unsigned dia_do_ano = dia_da_era - (365 * ano_da_era + ano_da_era / 4 - ano_da_era / 100);
  const unsigned mp = (5 * dia_do_ano + 2) / 153;
  dia = dia_do_ano - (153 * mp + 2) / 5 + 1;
  mes = mp < 10 ? mp + 3 : mp - 9;
  ano = static_cast<std::int64_t>(ano_da_era) + era * 400 + (mes <= 2);
}

std::optional<std::int64_t> SegundosDesde1970(std::int64_t ano, unsigned mes, unsigned dia,
                                              unsigned hora, unsigned minuto, unsigned segundo) {
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || hora > 23 || minuto > 59 || segundo > 59) {
    return std::nullopt;
  }
  const std::int64_t dias = DiasDesde1970(ano, mes, dia);
  std::int64_t a = 0;
  unsigned m = 0;
  unsigned d = 0;
  DataDosDias(dias, a, m, d);
  // A day the month lacks spills into the next one: 31 April comes back as 1 May, so the mismatch
  // refuses it.
  if (m != mes || d != dia) return std::nullopt;
  return dias * 86400 + hora * 3600 + minuto * 60 + segundo;
}

std::u16string DataDoArquivo(std::int64_t modificado) {
  const plataforma::DataHora d = plataforma::LocalDe(modificado);
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d:%02d", d.dia, d.mes, d.ano, d.hora,
                d.minuto, d.segundo);
  return plataforma::DeUtf8(texto);
}

std::string TextoDaDataHora(const plataforma::DataHora& quando) {
  char data[32];
  std::snprintf(data, sizeof data, "%04d-%02d-%02d %02d:%02d:%02d", quando.ano, quando.mes,
                quando.dia, quando.hora, quando.minuto, quando.segundo);
  return data;
}

}  // namespace nucleo
