#pragma once

#include <exception>
#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QString>

// The application object: title, creation of the main window, the message loop, and the one place
// where an error that no handler dealt with ends up, in an error box.
class TAplicacao : public QApplication {
  Q_OBJECT

 public:
  TAplicacao(int& argc, char** argv);
  ~TAplicacao() override;

  void Initialize();
  // An icon of the resources, read without loading any image plugin.
  static QIcon Icone(const QString& recurso);
  // The caption of the application's error boxes.
  QString Title;
  // Kept for the program block; the window always owns its task-bar entry here.
  bool MainFormOnTaskBar = false;

  // Creates the main window, fires its FormCreate (an error there is shown, and the window still
  // opens) and shows it.
  template <class TForm>
  void CreateForm(TForm*& referencia) {
    referencia = new TForm();
    Executa([referencia] { referencia->FormCreate(referencia); });
    referencia->show();
  }
  // Runs a handler; an error it raises ends in the error box, and the program carries on. The
  // window's connections all go through here, so no error crosses Qt's own code.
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

  void HandleException(const std::exception& erro);
  // A text too long for the status line, in an information box; returns once it is closed.
  void MostraAviso(const QString& texto);
  // The error box for `mensagem`, ready to be shown.
  std::unique_ptr<QMessageBox> CriaCaixaDeErro(const QString& mensagem) const;

  // The last resort for an error raised inside an event handler of a widget.
  bool notify(QObject* destino, QEvent* evento) override;
};

extern TAplicacao* Application;
