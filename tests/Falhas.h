#pragma once

// Faults the tests bring about for real, for as long as the object lives.

#include <cstdint>
#include <filesystem>

// A file or directory the program may not rename or change: immutable on Linux (which stops root
// too), held open without sharing on Windows.
class Preso {
 public:
  explicit Preso(const std::filesystem::path& caminho);
  Preso(const Preso&) = delete;
  Preso& operator=(const Preso&) = delete;
  ~Preso() { Solta(); }
  // False where the system cannot hold it; the case should then be skipped.
  bool Ativo() const { return ativo_; }
  void Solta();

 private:
  std::intptr_t alca_ = -1;
  bool ativo_ = false;
};

// A program file held as a scanner, or the writer of the copy, holds it just after the copy: open
// for writing on Linux (a start answers "text file busy"), open without sharing on Windows.
class EmExame {
 public:
  explicit EmExame(const std::filesystem::path& caminho);
  EmExame(const EmExame&) = delete;
  EmExame& operator=(const EmExame&) = delete;
  ~EmExame() { Solta(); }
  bool Ativo() const { return alca_ != -1; }
  void Solta();

 private:
  std::intptr_t alca_ = -1;
};

// A copy to `temporario` that fails: on Linux after its first MiB (a limit on the size of the files
// this process writes), on Windows at its start (a directory holds that name).
class CopiaInterrompida {
 public:
  explicit CopiaInterrompida(const std::filesystem::path& temporario);
  CopiaInterrompida(const CopiaInterrompida&) = delete;
  CopiaInterrompida& operator=(const CopiaInterrompida&) = delete;
  ~CopiaInterrompida();
  bool Ativa() const { return ativa_; }

 private:
  std::filesystem::path temporario_;
  std::uint64_t anterior_ = 0;
  bool ativa_ = false;
};
