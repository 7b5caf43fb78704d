#pragma once

// The shared log's files read into the fleet's table: each file opened once and read by position,
// the first round in slices at once, one reader and one thread each, where the machine has the
// cores and the log the size, the slices joined in the log's order; then the second round through
// the same open files.

#include <filesystem>
#include <optional>
#include <vector>

#include "nucleo/relatorio/LogDaFrota.h"

namespace nucleo {

// The log's files (the older first) read into the fleet's table; nothing when no file could be
// read.
std::optional<Frota> LeLogDaFrota(const std::vector<std::filesystem::path>& arquivos);

}  // namespace nucleo
