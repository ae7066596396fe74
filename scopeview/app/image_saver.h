// Saves the frames of a camera on a thread of its own, one request at a time.
#pragma once

#include <QObject>

#include <atomic>

#include "viewer_types.h"

class CloudViewer;
class MainWindow;

class ImageSaver : public QObject {
  Q_OBJECT

 public:
  explicit ImageSaver(QObject* parent = nullptr);

  CloudViewer* viewer = nullptr;  // writes the clouds
  MainWindow* window = nullptr;   // receives the log lines
  std::atomic<bool> stop_flag{true};

 signals:
  void finished();

 public slots:
  void saveImage(CameraPtr devi, Image_data_info image_type);
};
