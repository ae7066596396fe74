// The information strips of the central area's bottom row: side by side while they fit the row's
// width, wrapped onto further rows of their grid when they do not. So an unfolded strip or a longer
// read-out never widens the window, and every strip keeps the width its texts need.
#pragma once

#include <QObject>
#include <QVector>

class QGridLayout;
class QWidget;

class StripFlow : public QObject {
 public:
  // The strips in their order, in the row widget's grid; the grid's spacer stays in the column after
  // the last strip column. Watches the row (owned by it).
  StripFlow(QWidget* row, QGridLayout* grid, QVector<QWidget*> strips);

  // Places the strips for the row's current width (also run on every resize and layout request).
  void Arrange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* row_;
  QGridLayout* grid_;
  QVector<QWidget*> strips_;
};
