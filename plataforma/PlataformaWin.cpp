// The platform layer on Windows: the real Win32 services, wide-character calls only.

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "Plataforma.h"
#include "Win.h"

namespace plataforma {

namespace win {

// Turns a Win32 error code into an Erro holding both the system's text and the number. The
// description is never empty, because a code Windows has no text for falls back to its number: an
// unknown 99999 gives "Windows error 99999".
Erro ErroDoSistema(DWORD codigo) {
  wchar_t* texto = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address into
  // `texto`, hence the cast of a pointer to a pointer. FORMAT_MESSAGE_IGNORE_INSERTS leaves marks
  // such as %1 as they are, since no arguments are passed to fill them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::u16string descricao = n > 0 ? U(std::wstring_view(texto, n)) : std::u16string();
  if (texto != nullptr) LocalFree(texto);
  // System messages usually end in a line break, which would spoil text placed around the
  // description.
  while (!descricao.empty() &&
         (descricao.back() == u'\r' || descricao.back() == u'\n' || descricao.back() == u' ')) {
    descricao.pop_back();
  }
  if (descricao.empty()) descricao = u"Windows error " + U(std::to_wstring(codigo));
  return Erro{descricao, static_cast<std::int64_t>(codigo)};
}

}  // namespace win

using namespace win;

namespace {

HANDLE H(std::intptr_t alca) { return reinterpret_cast<HANDLE>(alca); }

// GetModuleFileNameW may answer with the long-path prefix; the program works with plain paths.
std::wstring SemPrefixoLongo(std::wstring caminho) {
  // The UNC form must be tested first, since it also begins with the shorter prefix.
  // \\?\UNC\srv\dados loses 8 characters and becomes \\srv\dados; the second test alone would
  // leave UNC\srv\dados, a relative path.
  if (caminho.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + caminho.substr(8);
  if (caminho.starts_with(L"\\\\?\\")) return caminho.substr(4);
  return caminho;
}

}  // namespace

// ---- Text -----------------------------------------------------------------------------------

std::filesystem::path CaminhoDeTexto(std::u16string_view texto) {
  return std::filesystem::path(W(texto));
}

std::u16string TextoDeCaminho(const std::filesystem::path& caminho) { return U(caminho.native()); }

// ---- The running program ----------------------------------------------------------------------

Resultado<std::filesystem::path> CaminhoExecutavel() {
  // The buffer starts at MAX_PATH (260) and doubles, 520, 1040 and so on up to 16640, then is
  // capped at 32768. A path that still fills it there is reported as an error, so the loop ends.
  constexpr DWORD kMaximo = 32768;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return UltimoErro();
    // A path that fills the buffer may have been cut: try again with more room.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(SemPrefixoLongo(std::move(buffer)));
    }
    if (buffer.size() >= kMaximo) return ErroDoSistema(ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(std::min<std::size_t>(buffer.size() * 2, kMaximo));
  }
}

// ---- Private-profile (INI) files ----------------------------------------------------------------

std::u16string LePerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                        std::u16string_view chave, std::u16string_view padrao) {
  // A value that doesn't fit in kTamanhoBufferPerfil characters comes back cut, not as an error.
  // The call returns the length without the terminator, so the resize leaves just the value.
  std::wstring buffer(kTamanhoBufferPerfil, L'\0');
  const DWORD n =
      GetPrivateProfileStringW(W(secao).c_str(), W(chave).c_str(), W(padrao).c_str(), buffer.data(),
                               static_cast<DWORD>(buffer.size()), arquivo.c_str());
  buffer.resize(n);
  return U(buffer);
}

// An empty `valor` still reaches the call as a pointer to an empty string. It therefore stores an
// empty value; only a null pointer would delete the key.
Resultado<void> GravaPerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                            std::u16string_view chave, std::u16string_view valor) {
  if (!WritePrivateProfileStringW(W(secao).c_str(), W(chave).c_str(), W(valor).c_str(),
                                  arquivo.c_str())) {
    return UltimoErro();
  }
  return {};
}

// ---- Files ------------------------------------------------------------------------------------

bool ArquivoExiste(const std::filesystem::path& caminho) {
  // Any failure to read the attributes, a refused access included, counts as "does not exist".
  const DWORD atributos = GetFileAttributesW(caminho.c_str());
  return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DiretorioExiste(const std::filesystem::path& caminho) {
  const DWORD atributos = GetFileAttributesW(caminho.c_str());
  return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A root without a drive letter, which Windows resolves against the current drive.
std::filesystem::path RaizAtual() { return L"\\"; }

// MOVEFILE_WRITE_THROUGH holds the return until the move has reached the disk.
// MOVEFILE_COPY_ALLOWED is not given, so a move to another volume fails instead of turning into a
// copy.
Resultado<void> RenomeiaArquivo(const std::filesystem::path& origem,
                                const std::filesystem::path& destino) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing destination.
  if (!MoveFileExW(origem.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH)) return UltimoErro();
  return {};
}

namespace {

DWORD CALLBACK AvisaProgresso(LARGE_INTEGER total, LARGE_INTEGER copiados, LARGE_INTEGER,
                              LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID dados) {
  // `dados` is the address of the ProgressoCopia that CopiaArquivo passed in. It stays valid
  // because CopyFileExW calls back only before it returns.
  const auto& progresso = *static_cast<const ProgressoCopia*>(dados);
  progresso(static_cast<std::uint64_t>(copiados.QuadPart),
            static_cast<std::uint64_t>(total.QuadPart));
  return PROGRESS_CONTINUE;
}

}  // namespace

Resultado<void> CopiaArquivo(const std::filesystem::path& origem,
                             const std::filesystem::path& destino,
                             const ProgressoCopia& progresso) {
  // Must be read before the copy: afterwards, a file at the destination could be either an older
  // one or the partial result.
  const bool existia = GetFileAttributesW(destino.c_str()) != INVALID_FILE_ATTRIBUTES;
  BOOL cancelar = FALSE;
  if (!CopyFileExW(origem.c_str(), destino.c_str(), progresso ? AvisaProgresso : nullptr,
                   progresso ? const_cast<ProgressoCopia*>(&progresso) : nullptr, &cancelar,
                   COPY_FILE_FAIL_IF_EXISTS)) {
    // Taken before DeleteFileW, which may replace the thread's last error with its own.
    const Erro erro = UltimoErro();
    // A copy that failed midway may leave its partial file behind, where nothing stood before.
    if (!existia) DeleteFileW(destino.c_str());
    return erro;
  }
  // Success is reported only once the data has been flushed. If that fails the copy is removed; it
  // is this call's own file, as COPY_FILE_FAIL_IF_EXISTS rules out an older one.
  if (auto descarregou = DescarregaArquivo(destino); !descarregou) {
    DeleteFileW(destino.c_str());
    return descarregou;
  }
  return {};
}

Resultado<std::uint64_t> TamanhoArquivo(const std::filesystem::path& caminho) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open: the error says so.
  const HANDLE arquivo =
      CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (arquivo == INVALID_HANDLE_VALUE) return UltimoErro();
  LARGE_INTEGER tamanho{};
  const BOOL leu = GetFileSizeEx(arquivo, &tamanho);
  // Saved before CloseHandle, which may change the last error. The value has meaning only when
  // `leu` is false.
  const DWORD codigo = GetLastError();
  CloseHandle(arquivo);
  if (!leu) return ErroDoSistema(codigo);
  return static_cast<std::uint64_t>(tamanho.QuadPart);
}

bool ArquivoEmUso(const Erro& erro) {
  // Handles outlive their process for a moment, and scanners hold new files: access denied,
  // sharing violation, lock violation.
  return erro.codigo == ERROR_ACCESS_DENIED || erro.codigo == ERROR_SHARING_VIOLATION ||
         erro.codigo == ERROR_LOCK_VIOLATION;
}

// Opens the file again just to flush it: FlushFileBuffers needs a handle with write access, and it
// writes out the file's buffered data, whichever handle wrote it.
Resultado<void> DescarregaArquivo(const std::filesystem::path& caminho) {
  const HANDLE arquivo =
      CreateFileW(caminho.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (arquivo == INVALID_HANDLE_VALUE) return UltimoErro();
  const BOOL descarregou = FlushFileBuffers(arquivo);
  const DWORD codigo = GetLastError();
  CloseHandle(arquivo);
  if (!descarregou) return ErroDoSistema(codigo);
  return {};
}

Resultado<void> ApagaArquivo(const std::filesystem::path& caminho) {
  if (!DeleteFileW(caminho.c_str())) return UltimoErro();
  return {};
}

// ---- Clock and pause --------------------------------------------------------------------------

DataHora AgoraLocal() {
  SYSTEMTIME agora{};
  GetLocalTime(&agora);
  return {agora.wYear, agora.wMonth, agora.wDay, agora.wHour, agora.wMinute, agora.wSecond};
}

void Pausa(std::chrono::milliseconds duracao) { Sleep(static_cast<DWORD>(duracao.count())); }

// ---- Processes --------------------------------------------------------------------------------

namespace {

// `registro` comes by reference, so it is read here after the call given as `achou` has filled it.
// When nothing was found, `entrada` is left untouched.
bool Preenche(BOOL achou, const PROCESSENTRY32W& registro, EntradaProcesso& entrada) {
  if (!achou) return false;
  entrada.th32ProcessID = registro.th32ProcessID;
  // The search stops at the end of the array, so a name without a terminator is not read past it.
  const std::size_t tamanho =
      std::find(std::begin(registro.szExeFile), std::end(registro.szExeFile), L'\0') -
      std::begin(registro.szExeFile);
  entrada.szExeFile = U(std::wstring_view(registro.szExeFile, tamanho));
  entrada.marca = 0;
  return true;
}

}  // namespace

// The snapshot is a fixed list: processes started later do not appear in it. Failure is
// INVALID_HANDLE_VALUE, not null, which leaves 0 free to mark an object that owns nothing.
Resultado<Instantaneo> Instantaneo::Tira() {
  const HANDLE instantaneo = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (instantaneo == INVALID_HANDLE_VALUE) return UltimoErro();
  return Instantaneo(reinterpret_cast<std::intptr_t>(instantaneo));
}

Instantaneo::Instantaneo(Instantaneo&& outro) noexcept : alca_(outro.alca_) { outro.alca_ = 0; }

// The swap hands the old handle to `outro`, whose destructor closes it.
Instantaneo& Instantaneo::operator=(Instantaneo&& outro) noexcept {
  std::swap(alca_, outro.alca_);
  return *this;
}

Instantaneo::~Instantaneo() {
  if (alca_ != 0) CloseHandle(H(alca_));
}

// Restarts the walk at the first process; Proxima then continues from the position kept in the
// snapshot. False means the end of the list or a failure, without telling them apart.
bool Instantaneo::Primeira(EntradaProcesso& entrada) {
  PROCESSENTRY32W registro{};
  // The size of the record of this very build: 568 bytes on 64 bits.
  registro.dwSize = sizeof registro;
  return Preenche(Process32FirstW(H(alca_), &registro), registro, entrada);
}

bool Instantaneo::Proxima(EntradaProcesso& entrada) {
  PROCESSENTRY32W registro{};
  registro.dwSize = sizeof registro;
  return Preenche(Process32NextW(H(alca_), &registro), registro, entrada);
}

// Asks only for the rights used later: PROCESS_TERMINATE for Termina and SYNCHRONIZE for the waits
// in EsperaTermino. OpenProcess fails with null, unlike the snapshot call.
std::optional<Processo> Processo::Abre(const EntradaProcesso& entrada) {
  const HANDLE processo =
      OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entrada.th32ProcessID);
  if (processo == nullptr) return std::nullopt;
  return Processo(reinterpret_cast<std::intptr_t>(processo), entrada.th32ProcessID);
}

Processo::Processo(Processo&& outro) noexcept : alca_(outro.alca_), id_(outro.id_) {
  outro.alca_ = 0;
}

Processo& Processo::operator=(Processo&& outro) noexcept {
  std::swap(alca_, outro.alca_);
  std::swap(id_, outro.id_);
  return *this;
}

Processo::~Processo() {
  if (alca_ != 0) CloseHandle(H(alca_));
}

// TerminateProcess returns without waiting for the process to end, so true means only that the
// request was accepted. EsperaTermino tells when it is really gone.
bool Processo::Termina() { return TerminateProcess(H(alca_), 0) != FALSE; }

// Waits for the processes to end and returns the ids of those still running. `limite` covers the
// whole call, not each group: with 5000 ms and 70 processes, a first group of 64 that takes 3000
// ms leaves 2000 ms for the other 6.
std::vector<std::uint32_t> EsperaTermino(std::span<const Processo> processos,
                                         std::chrono::milliseconds limite) {
  const ULONGLONG prazo = GetTickCount64() + static_cast<ULONGLONG>(limite.count());
  // One wait takes at most MAXIMUM_WAIT_OBJECTS (64) handles, hence the groups.
  for (std::size_t inicio = 0; inicio < processos.size(); inicio += MAXIMUM_WAIT_OBJECTS) {
    const std::size_t n = std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, processos.size() - inicio);
    HANDLE alcas[MAXIMUM_WAIT_OBJECTS];
    for (std::size_t i = 0; i < n; ++i) alcas[i] = H(processos[inicio + i].Alca());
    const ULONGLONG agora = GetTickCount64();
    // The subtraction is unsigned, so a deadline already past must give 0 instead of wrapping to a
    // huge wait.
    const DWORD resta = agora >= prazo ? 0 : static_cast<DWORD>(prazo - agora);
    WaitForMultipleObjects(static_cast<DWORD>(n), alcas, TRUE, resta);
  }
  std::vector<std::uint32_t> restantes;
  for (const Processo& p : processos) {
    // The group waits only pass the time; this zero-length check decides for each process. One
    // that ended inside a group that timed out is thus not listed, while a wait that fails counts
    // as still running.
    if (WaitForSingleObject(H(p.Alca()), 0) != WAIT_OBJECT_0) restantes.push_back(p.Id());
  }
  return restantes;
}

}  // namespace plataforma
