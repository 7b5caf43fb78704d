#pragma once

// The Windows programs built for the version cases (tests/versoes), beside the test programs.

#include <filesystem>
#include <string>

#include "plataforma/Programa.h"

// The program `nome` (v2_4_1_0, v2_5_0_0, sem_recurso, outros_recursos, duas_linguas).
inline std::filesystem::path ProgramaDeVersao(const std::string& nome) {
  return plataforma::CaminhoExecutavel().valor().parent_path() / "versoes" / (nome + ".exe");
}

// Why the cases cannot run, or empty when they can.
inline std::string SemProgramasDeVersao() {
  if (std::filesystem::exists(ProgramaDeVersao("v2_5_0_0"))) return {};
  return "the programs with versions were not built (mingw-w64's windres is missing)";
}
