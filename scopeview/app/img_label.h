// The 2-D image view.
#pragma once

#include <QMainWindow>

class ImgLabel : public QMainWindow {
  Q_OBJECT

 public:
  explicit ImgLabel(QWidget* parent = nullptr);

 signals:
  void SendXYonMat(float x, float y);

 public:
  // Called by the device list when a device closes.
  void ClearImage();

 public slots:
  void SetMinMax(int min, int max);
  void RecvXYonMat(float x, float y);
};
