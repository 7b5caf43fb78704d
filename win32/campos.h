#pragma once

// The two parameter field kinds, on the system's edit control. Their rules are the core's, shared
// with every other window.

#include <windows.h>

#include <string>

// A single-line text field.
class TCampoTexto {
 public:
  HWND Edit = nullptr;
  std::u16string Text() const;
  void SetText(std::u16string_view texto);
};

// A directory field: its button, and Alt+Down, open the system's folder chooser.
class TDirectoryEdit : public TCampoTexto {
 public:
  HWND Botao = nullptr;
  // Takes over the edit control's keys, for Alt+Down.
  void Liga();
  void Procura();

 private:
  static LRESULT CALLBACK Teclas(HWND janela, UINT mensagem, WPARAM w, LPARAM l, UINT_PTR id,
                                 DWORD_PTR dados);
  std::u16string anterior_;
};

// A file-name field, typed only: its file name is the text unquoted, and setting it refuses a name
// that no file can have.
class TFilenameEdit : public TCampoTexto {
 public:
  std::u16string FileName() const;
  // Throws Excecao "Invalid file name - <nome>" and leaves the text alone for a refused name.
  void SetFileName(std::u16string_view nome);
};
