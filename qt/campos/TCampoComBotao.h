#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

// A single-line text field with a browse button at its right. A button width of 0 hides the
// button and turns browsing off altogether, Alt+Down included.
class TCampoComBotao : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(int buttonWidth READ ButtonWidth WRITE setButtonWidth)

 public:
  explicit TCampoComBotao(QWidget* parent = nullptr);

  QString text() const { return editor_->text(); }
  void setText(const QString& texto) { editor_->setText(texto); }
  int ButtonWidth() const { return larguraBotao_; }
  void setButtonWidth(int largura);

  QLineEdit* Editor() const { return editor_; }
  QToolButton* Botao() const { return botao_; }

  // Opens the chooser, as the button and Alt+Down do; nothing when browsing is off.
  void Procura();

 protected:
  virtual void Escolhe() = 0;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  QLineEdit* editor_;
  QToolButton* botao_;
  int larguraBotao_ = 21;
};
