#pragma once

// Dates and times as the program writes and reads them: the civil calendar's arithmetic (once,
// for every reader of a date), a file's time as the user reads it, and the log's form.

#include <cstdint>
#include <optional>
#include <string>

#include "plataforma/Relogio.h"

namespace nucleo {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
std::int64_t DiasDesde1970(std::int64_t ano, unsigned mes, unsigned dia);
void DataDosDias(std::int64_t dias, std::int64_t& ano, unsigned& mes, unsigned& dia);
// Seconds since 1970 of a date and time, or nothing for one the calendar does not have (a day the
// month lacks, an hour past 23, a minute or second past 59): one rule for every date read.
std::optional<std::int64_t> SegundosDesde1970(std::int64_t ano, unsigned mes, unsigned dia,
                                              unsigned hora, unsigned minuto, unsigned segundo);

// A file's time (ns since 1970) as the user reads it, in local time: "DD/MM/AAAA HH:MM:SS".
std::u16string DataDoArquivo(std::int64_t modificado);

// A date and time as the log's first column writes it: "YYYY-MM-DD HH:MM:SS".
std::string TextoDaDataHora(const plataforma::DataHora& quando);

}  // namespace nucleo
