// The 3-D view's obstacle results.
#include "cloud_viewer.h"

void CloudViewer::ClearHoleShapes() {}
void CloudViewer::ClearAvoidanceBoxes() {}
void CloudViewer::DrawAvoidanceBoxes(const void*) {}
void CloudViewer::DrawAvoidanceResult(const void*) {}
