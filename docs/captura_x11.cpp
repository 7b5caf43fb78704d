// Saves an X window, found by its id, as a PNG: captura_x11 WINDOW-ID FILE. Used to picture the
// Windows build's window running under Wine on a virtual display (docs/captura_windows.sh).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication aplicacao(argc, argv);
  if (argc != 3) return 2;
  const WId janela = QString::fromLatin1(argv[1]).toULongLong(nullptr, 0);
  const QPixmap imagem = QGuiApplication::primaryScreen()->grabWindow(janela);
  return !imagem.isNull() && imagem.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
