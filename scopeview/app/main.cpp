// Scopeview: the viewer's main window.
#include <QApplication>
#include <QIcon>

#include "graphics_probe.h"
#include "main_window.h"
#include "start_options.h"
#include "ui_language.h"
#include "viewer_settings.h"

int main(int argc, char* argv[]) {
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  // The settings, the style sheets' "./res/..." images and the saving folder are all relative to
  // the working directory.
  ViewerSettings& settings = ViewerSettings::Instance();
  UiLanguage = LanguageFlag(settings.GetByte(0));
  PrepareViewSurfaceFormat();
  auto* app = new QApplication(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral("./res/title.png")));
  auto* window = new MainWindow;
  window->showNormal();
  new StartOptions(window, QApplication::arguments());  // owned by the window
  const int result = QApplication::exec();
  delete window;
  delete app;
  return result;
}
