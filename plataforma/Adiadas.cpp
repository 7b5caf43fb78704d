/*
 * Fills one table of function pointers for each system library, on the first call of its accessor.
 * Each accessor loads its library through Carrega, has Acha look up the calls one by one, and
 * keeps the table in a function-local static, so later calls return the same table and concurrent
 * first calls fill it only once. A failure is kept as well: it is not tried again while the
 * process lives.
 */
#include "plataforma/Adiadas.h"

namespace plataforma::win {
namespace {

// Gives null when the library cannot be loaded. The handle is never freed, because the pointers in
// the tables are valid only while the library stays loaded.
HMODULE Carrega(const wchar_t* nome) {
  return LoadLibraryExW(nome, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

const BibliotecaDeVersoes& Versoes() {
  static const BibliotecaDeVersoes b = [] {
    BibliotecaDeVersoes c;
    const HMODULE dll = Carrega(L"version.dll");
    bool todas = dll != nullptr;
    Acha(dll, "GetFileVersionInfoSizeW", c.GetFileVersionInfoSizeW, todas);
    Acha(dll, "GetFileVersionInfoW", c.GetFileVersionInfoW, todas);
    Acha(dll, "VerQueryValueW", c.VerQueryValueW, todas);
    // A single missing call makes this false although the other pointers are set, so it is the
    // flag, not one pointer, that vouches for the whole table.
    c.carregada = todas;
    return c;
  }();
  return b;
}

const BibliotecaBCrypt& BCrypt() {
  static const BibliotecaBCrypt b = [] {
    BibliotecaBCrypt c;
    const HMODULE dll = Carrega(L"bcrypt.dll");
    bool todas = dll != nullptr;
    Acha(dll, "BCryptOpenAlgorithmProvider", c.OpenAlgorithmProvider, todas);
    Acha(dll, "BCryptCloseAlgorithmProvider", c.CloseAlgorithmProvider, todas);
    Acha(dll, "BCryptCreateHash", c.CreateHash, todas);
    Acha(dll, "BCryptHashData", c.HashData, todas);
    Acha(dll, "BCryptFinishHash", c.FinishHash, todas);
    Acha(dll, "BCryptDestroyHash", c.DestroyHash, todas);
    Acha(dll, "BCryptImportKeyPair", c.ImportKeyPair, todas);
    Acha(dll, "BCryptGenerateKeyPair", c.GenerateKeyPair, todas);
    Acha(dll, "BCryptFinalizeKeyPair", c.FinalizeKeyPair, todas);
    Acha(dll, "BCryptExportKey", c.ExportKey, todas);
    Acha(dll, "BCryptDestroyKey", c.DestroyKey, todas);
    Acha(dll, "BCryptSignHash", c.SignHash, todas);
    Acha(dll, "BCryptVerifySignature", c.VerifySignature, todas);
    c.carregada = todas;
    return c;
  }();
  return b;
}

const BibliotecaCrypt32& Crypt32() {
  static const BibliotecaCrypt32 b = [] {
    BibliotecaCrypt32 c;
    const HMODULE dll = Carrega(L"crypt32.dll");
    bool todas = dll != nullptr;
    Acha(dll, "CryptDecodeObjectEx", c.DecodeObjectEx, todas);
    Acha(dll, "CryptImportPublicKeyInfoEx2", c.ImportPublicKeyInfoEx2, todas);
    c.carregada = todas;
    return c;
  }();
  return b;
}

}  // namespace plataforma::win
