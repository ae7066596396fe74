// Saves the frames of a camera on a thread of its own, one request at a time.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

#include "viewer_types.h"

class CloudViewer;
class MainWindow;

class ImageSaver : public QObject {
  Q_OBJECT

 public:
  // Frames of a continuous save are this far apart, counted from the start of the request.
  static constexpr int kFramePeriodMs = 500;

  explicit ImageSaver(QObject* parent = nullptr);

  CloudViewer* viewer = nullptr;  // writes the clouds
  MainWindow* window = nullptr;   // receives the log lines
  // True while no continuous save runs or the running one is asked to stop. GUI thread writes,
  // saver thread reads once per frame.
  std::atomic<bool> stop_flag{true};
  // Continuous requests (more than one frame) done so far; counted before their `finished`, so the
  // GUI thread can tell the end of a continuous save from that of a single one.
  std::atomic<uint32_t> continuous_finished{0};

 signals:
  void finished();

 public slots:
  void saveImage(CameraPtr devi, Image_data_info image_type);
};

// Pseudo colour of v in 0..1 as red, green, blue: black at 0, then dark blue up to dark red.
void JetColor(float v, unsigned char out[3]);
