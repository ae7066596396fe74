// Scopeview: the viewer's main window.
#include <QApplication>
#include <QDir>

#include "main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The style sheets name their images as ./res/..., which Qt resolves against the working directory.
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  MainWindow window;
  window.show();
  return QApplication::exec();
}
