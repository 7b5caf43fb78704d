#pragma once

// The system's libraries that opening the window does not need, as the Windows halves use them:
// version.dll (a program's version), bcrypt.dll (digests and signatures) and crypt32.dll (a public
// key's encoding). Each is loaded from System32 when first called, never at start; `carregada`
// when the library and every call were found.

#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <wincrypt.h>

namespace plataforma::win {

// `funcao`, the call `nome` of `dll` (nothing without the library); `todas` stays true while every
// call was found.
template <class F>
void Acha(HMODULE dll, const char* nome, F& funcao, bool& todas) {
  funcao = dll == nullptr ? nullptr
                          : reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, nome)));
  todas = todas && funcao != nullptr;
}

struct BibliotecaDeVersoes {
  decltype(&GetFileVersionInfoSizeW) GetFileVersionInfoSizeW = nullptr;
  decltype(&GetFileVersionInfoW) GetFileVersionInfoW = nullptr;
  decltype(&VerQueryValueW) VerQueryValueW = nullptr;
  bool carregada = false;
};
const BibliotecaDeVersoes& Versoes();

struct BibliotecaBCrypt {
  decltype(&BCryptOpenAlgorithmProvider) OpenAlgorithmProvider = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) CloseAlgorithmProvider = nullptr;
  decltype(&BCryptCreateHash) CreateHash = nullptr;
  decltype(&BCryptHashData) HashData = nullptr;
  decltype(&BCryptFinishHash) FinishHash = nullptr;
  decltype(&BCryptDestroyHash) DestroyHash = nullptr;
  decltype(&BCryptImportKeyPair) ImportKeyPair = nullptr;
  decltype(&BCryptGenerateKeyPair) GenerateKeyPair = nullptr;
  decltype(&BCryptFinalizeKeyPair) FinalizeKeyPair = nullptr;
  decltype(&BCryptExportKey) ExportKey = nullptr;
  decltype(&BCryptDestroyKey) DestroyKey = nullptr;
  decltype(&BCryptSignHash) SignHash = nullptr;
  decltype(&BCryptVerifySignature) VerifySignature = nullptr;
  bool carregada = false;
};
const BibliotecaBCrypt& BCrypt();

struct BibliotecaCrypt32 {
  decltype(&CryptDecodeObjectEx) DecodeObjectEx = nullptr;
  decltype(&CryptImportPublicKeyInfoEx2) ImportPublicKeyInfoEx2 = nullptr;
  bool carregada = false;
};
const BibliotecaCrypt32& Crypt32();

}  // namespace plataforma::win
