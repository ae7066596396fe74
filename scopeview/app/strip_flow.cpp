#include "strip_flow.h"

#include <QEvent>
#include <QGridLayout>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// Strips i and i + 1 go to different rows where bit i of the breaks is set; each row starts in column 0.
struct Place {
  int row;
  int column;
};
int Breaks(unsigned breaks) { return __builtin_popcount(breaks); }

QVector<Place> Places(int count, unsigned breaks) {
  QVector<Place> places;
  int row = 0, column = 0;
  for (int i = 0; i < count; ++i) {
    places.push_back({row, column++});
    if ((breaks >> i) & 1u) ++row, column = 0;
  }
  return places;
}

}  // namespace

StripFlow::StripFlow(QWidget* row, QGridLayout* grid, QVector<QWidget*> strips)
    : QObject(row), row_(row), grid_(grid), strips_(std::move(strips)) {
  row_->installEventFilter(this);
}

bool StripFlow::eventFilter(QObject* watched, QEvent* event) {
  // Before the row's layout handles its request, so that the grid it computes has the new places.
  if (watched == row_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize ||
                          event->type() == QEvent::Show)) {
    Arrange();
  }
  return false;
}

void StripFlow::Arrange() {
  const int count = strips_.size();
  if (count == 0) return;
  QVector<int> widths;
  int widest = 0;
  for (QWidget* strip : strips_) {
    widths.push_back(strip->sizeHint().width());
    widest = std::max(widest, widths.back());
  }
  const QMargins margins = grid_->contentsMargins();
  const int spacing = std::max(grid_->horizontalSpacing(), 0);
  const int room = row_->width() - margins.left() - margins.right();

  // The grid's width for some places: its columns are as wide as their widest strip, one spacing
  // between columns and before the spacer's column.
  auto width_of = [&](const QVector<Place>& places) {
    QVector<int> columns(count, 0);
    for (int i = 0; i < count; ++i) columns[places[i].column] = std::max(columns[places[i].column], widths[i]);
    int total = 0;
    for (int column : columns) total += column > 0 ? column + spacing : 0;
    return total;
  };
  // Fewest rows first; of as many rows, the one that keeps the first strips together.
  std::vector<unsigned> orders;
  for (unsigned breaks = 0; breaks < (1u << (count - 1)); ++breaks) orders.push_back(breaks);
  std::stable_sort(orders.begin(), orders.end(), [](unsigned a, unsigned b) {
    return Breaks(a) != Breaks(b) ? Breaks(a) < Breaks(b) : a > b;
  });
  QVector<Place> chosen = Places(count, orders.back());
  for (unsigned breaks : orders) {
    const QVector<Place> places = Places(count, breaks);
    if (width_of(places) <= room) {
      chosen = places;
      break;
    }
  }

  bool same = true;
  for (int i = 0; i < count; ++i) {
    int row = 0, column = 0, rows = 0, columns = 0;
    const int index = grid_->indexOf(strips_[i]);
    if (index < 0) {
      same = false;
      break;
    }
    grid_->getItemPosition(index, &row, &column, &rows, &columns);
    same = same && row == chosen[i].row && column == chosen[i].column;
  }
  if (!same) {
    for (QWidget* strip : strips_) grid_->removeWidget(strip);
    for (int i = 0; i < count; ++i) grid_->addWidget(strips_[i], chosen[i].row, chosen[i].column);
  }
  // However the strips are placed, the row asks only for the widest of them: the central area (and
  // with it the window) may be narrower than the strips side by side.
  const int minimum = widest + margins.left() + margins.right();
  if (row_->minimumWidth() != minimum) row_->setMinimumWidth(minimum);
}
