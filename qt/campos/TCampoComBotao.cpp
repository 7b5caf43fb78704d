/*
 * Joins a text box and a button into one field and leads both the click and Alt+Down through
 * Procura to the subclass's Escolhe. The width in larguraBotao_ doubles as the switch that Procura
 * and the key filter consult.
 */
#include "campos/TCampoComBotao.h"

#include <QHBoxLayout>
#include <QKeyEvent>

TCampoComBotao::TCampoComBotao(QWidget* parent)
    : QWidget(parent), editor_(new QLineEdit(this)), botao_(new QToolButton(this)) {
  auto* disposicao = new QHBoxLayout(this);
  disposicao->setContentsMargins(0, 0, 0, 0);
  disposicao->setSpacing(0);
  disposicao->addWidget(editor_);
  disposicao->addWidget(botao_);
  botao_->setText(QStringLiteral("..."));
  botao_->setFocusPolicy(Qt::NoFocus);
  botao_->setFixedWidth(larguraBotao_);
  // The field is one stop for Tab and for a label that names it.
  setFocusProxy(editor_);
  setFocusPolicy(Qt::StrongFocus);
  // The text box has the focus and gets the keys, so only a filter on it lets this widget see
  // Alt+Down first.
  editor_->installEventFilter(this);
  connect(botao_, &QToolButton::clicked, this, &TCampoComBotao::Procura);
}

void TCampoComBotao::setButtonWidth(int largura) {
  larguraBotao_ = largura < 0 ? 0 : largura;
  botao_->setVisible(larguraBotao_ > 0);
  if (larguraBotao_ > 0) botao_->setFixedWidth(larguraBotao_);
}

void TCampoComBotao::Procura() {
  if (larguraBotao_ > 0) Escolhe();
}

bool TCampoComBotao::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == editor_ && evento->type() == QEvent::KeyPress) {
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    if (tecla->key() == Qt::Key_Down && tecla->modifiers() == Qt::AltModifier) {
      Procura();
      // The key is swallowed only while browsing is on; otherwise the text box handles it as
      // usual.
      return larguraBotao_ > 0;
    }
  }
  return QWidget::eventFilter(objeto, evento);
}
