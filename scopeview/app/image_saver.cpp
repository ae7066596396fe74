#include "image_saver.h"

ImageSaver::ImageSaver(QObject* parent) : QObject(parent) {}

void ImageSaver::saveImage(CameraPtr, Image_data_info) {}
