// The yardstick of bench_janela: the barest Qt window of the updater's kind, a window with a tab
// widget of two tabs, and nothing else.

#include <QApplication>
#include <QLabel>
#include <QTabWidget>

int main(int argc, char* argv[]) {
  QApplication aplicacao(argc, argv);
  QTabWidget abas;
  abas.setWindowTitle(QStringLiteral("Janela nua"));
  abas.addTab(new QLabel(QStringLiteral("Atualização")), QStringLiteral("Atualização"));
  abas.addTab(new QLabel(QStringLiteral("Parâmetros")), QStringLiteral("Parâmetros"));
  abas.resize(457, 233);
  abas.show();
  return QApplication::exec();
}
