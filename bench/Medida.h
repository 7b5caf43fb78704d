#pragma once

// How long a whole program takes, as the benchmarks that run the real program time it.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs `argv` and answers how long it took until its standard output closed and it ended, or a
// negative time when it failed.
double Mede(const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int canal[2];
  if (::pipe(canal) != 0) return -1;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, canal[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&acoes, canal[0]);
  const auto inicio = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int r = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(canal[1]);
  if (r != 0) return -1;
  char bloco[4096];
  while (::read(canal[0], bloco, sizeof bloco) > 0) {
  }
  ::close(canal[0]);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  const auto fim = std::chrono::steady_clock::now();
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return -1;
  return std::chrono::duration<double, std::milli>(fim - inicio).count();
}

double Mediana(std::vector<double> tempos) {
  std::sort(tempos.begin(), tempos.end());
  return tempos[tempos.size() / 2];
}

}  // namespace
