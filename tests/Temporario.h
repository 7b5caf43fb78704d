#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>

// Waits until `condicao` holds, for at most `limite`; false when it never did.
template <class Condicao>
bool Espera(Condicao condicao,
            std::chrono::steady_clock::duration limite = std::chrono::seconds(20)) {
  const auto prazo = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() >= prazo) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A directory of its own for one test, removed with everything in it when the test ends.
class DiretorioTemporario {
 public:
  DiretorioTemporario() {
    std::random_device aleatorio;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      caminho_ = base / ("atualizador-teste-" + std::to_string(aleatorio()));
      if (std::filesystem::create_directory(caminho_)) break;
    }
  }
  DiretorioTemporario(const DiretorioTemporario&) = delete;
  DiretorioTemporario& operator=(const DiretorioTemporario&) = delete;
  ~DiretorioTemporario() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  const std::filesystem::path& caminho() const { return caminho_; }
  std::filesystem::path operator/(const std::filesystem::path& nome) const {
    return caminho_ / nome;
  }

 private:
  std::filesystem::path caminho_;
};

inline void EscreveBytes(const std::filesystem::path& arquivo, const std::string& bytes) {
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string LeBytes(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

// How many entries `diretorio` holds.
inline std::size_t Entradas(const std::filesystem::path& diretorio) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(diretorio)) ++n;
  return n;
}

// What `diretorio` holds: each entry's name and bytes ("<diretorio>" for a directory).
inline std::map<std::string, std::string> Conteudo(const std::filesystem::path& diretorio) {
  std::map<std::string, std::string> arquivos;
  for (const auto& item : std::filesystem::directory_iterator(diretorio)) {
    arquivos[item.path().filename().string()] =
        item.is_directory() ? std::string("<diretorio>") : LeBytes(item.path());
  }
  return arquivos;
}

// A server directory and a local directory side by side, in a directory of their own.
struct ServidorELocal {
  ServidorELocal() {
    std::filesystem::create_directory(servidor);
    std::filesystem::create_directory(local);
  }
  DiretorioTemporario raiz;
  std::filesystem::path servidor = raiz / "servidor";
  std::filesystem::path local = raiz / "local";
};

// True when `visto` is `esperado`, where each "{motivo}" in `esperado` stands for the system's own
// words (at least one character).
template <class Texto>
bool CasaComMotivo(const Texto& visto, const Texto& esperado) {
  static constexpr char kMarca[] = "{motivo}";
  const Texto motivo(std::begin(kMarca), std::end(kMarca) - 1);
  const auto onde = esperado.find(motivo);
  if (onde == Texto::npos) return visto == esperado;
  const Texto antes = esperado.substr(0, onde);
  const Texto resto = esperado.substr(onde + motivo.size());
  if (!visto.starts_with(antes)) return false;
  // The reason ends where what follows it matches, wherever that may be.
  for (std::size_t fim = antes.size() + 1; fim <= visto.size(); ++fim) {
    if (CasaComMotivo(visto.substr(fim), resto)) return true;
  }
  return false;
}

// The bytes of `texto` in UTF-16LE, or UTF-16BE, with its byte-order mark.
inline std::string Utf16(std::u16string_view texto, bool grande) {
  std::string bytes = grande ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t c : texto) {
    const auto alto = static_cast<char>(c >> 8);
    const auto baixo = static_cast<char>(c & 0xFF);
    bytes.push_back(grande ? alto : baixo);
    bytes.push_back(grande ? baixo : alto);
  }
  return bytes;
}
inline std::string Utf16Le(std::u16string_view texto) { return Utf16(texto, false); }
inline std::string Utf16Be(std::u16string_view texto) { return Utf16(texto, true); }
