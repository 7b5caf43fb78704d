#pragma once

#include <windows.h>

#include <exception>
#include <string>

// The application object: title, creation of the main window, the message loop, and the one place
// where an error that no handler dealt with ends up, in an error box.
class TAplicacao {
 public:
  void Initialize();
  // The caption of the application's error boxes.
  std::u16string Title;
  // Kept for the program block; the main window always owns its task-bar button here.
  bool MainFormOnTaskBar = false;

  // Creates the main window, fires its FormCreate (an error there is shown, and the window still
  // opens) and shows it.
  template <class TForm>
  void CreateForm(TForm*& referencia) {
    referencia = new TForm();
    principal_ = referencia->Handle;
    Executa([referencia] { referencia->FormCreate(referencia); });
    referencia->Show();
  }
  // Runs a handler; an error it raises ends in the error box, and the program carries on. Every
  // handler runs through here, so no error crosses the system's window procedures.
  template <class TManipulador>
  void Executa(TManipulador&& manipulador) {
    try {
      manipulador();
    } catch (const std::exception& erro) {
      HandleException(erro);
    }
  }
  // The message loop; answers ExitCode once it ends.
  int Run();
  void Terminate();
  // The process's exit code, for the runs started from the command line.
  int ExitCode = 0;
  // Handles every message that is pending, then returns.
  void ProcessMessages();
  // True once the program was told to end.
  bool Terminando() const { return terminado_; }

  void HandleException(const std::exception& erro);
  // A text too long for the status line, in an information box; returns once it is closed.
  void MostraAviso(const std::u16string& texto);

 private:
  void Despacha(MSG& mensagem);
  HWND principal_ = nullptr;
  bool terminado_ = false;
};

extern TAplicacao* Application;
