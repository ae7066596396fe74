#include "img_label.h"

ImgLabel::ImgLabel(QWidget* parent) : QMainWindow(parent) {}

void ImgLabel::SetMinMax(int, int) {}
void ImgLabel::RecvXYonMat(float, float) {}
