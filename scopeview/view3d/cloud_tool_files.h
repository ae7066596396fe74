// What the cloud tool reads and shows beside the view: the kinds of cloud files by their ending, the
// cloud files of a dropped folder, and the colour bar its sliders pick colours from.
#pragma once

#include <QString>
#include <QStringList>

#include <opencv2/core/mat.hpp>

// 1 for ".png" (image cloud), 2 for ".pcd", 3 for ".ply", letters compared as they are; else 0.
int CloudFileKind(const QString& path);

// folder + "/" + name of each file of the folder (no sub-folders, no hidden files) with a cloud
// ending, in the order the listing gives.
QStringList CollectFolderFiles(const QString& folder);

// 20 x 1020 B, G, R: four ramps of 255 columns (blue to green, green to red, red to blue, black to
// grey); a slider value v picks column v. With write set it also writes the slider style's images,
// "./res/colorbar.png" (the bar) and "./res/colorch.png" (the handle).
cv::Mat BuildColorBar(bool write);
