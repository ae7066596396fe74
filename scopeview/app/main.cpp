// Scopeview: shows the main window's form. The shell that drives it (devices, views, settings) is
// not built yet, so the window is the bare form as setupUi leaves it.
#include <QApplication>
#include <QDir>
#include <QMainWindow>

#include "ui_mainwindow.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The style sheets name their images as ./res/..., which Qt resolves against the working directory.
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  QMainWindow window;
  Ui::MainWindow form;
  form.setupUi(&window);
  window.show();
  return QApplication::exec();
}
