#pragma once

// Pose of a printed chessboard target in front of the camera, for measuring the camera's
// mounting.

#include <Eigen/Geometry>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "palletscan/export.h"

// Results of detectChessBoard.
enum QzChessStatus {
    QZ_CHESS_OK = 0,
    QZ_CHESS_NOT_FOUND = -1,     // no board of the pattern size in the gray image
    QZ_CHESS_NO_DEPTH = -2,      // board found, but too few corners with depth for a pose
    QZ_CHESS_BAD_INPUT = -3,     // gray not 8-bit one channel, xyz not CV_32FC3 of its size,
                                 // a pattern side of fewer than 3 corners, or a failure inside
};

// Finds the inner corners of a board of pattern (corners per row, corners per column) in the
// 8-bit gray image, looks them up in the xyz image (CV_32FC3, mm, same size) and returns 0
// with the board's pose in camera coordinates: linear part = columns (x along the first
// corner row turned to positive camera x, y, normal away from the camera), translation = the
// board centre; the fourth row is left as it was. On success the board cloud is also written
// with the pose's axes as "chess_out.pcd", and in the board's own frame as
// "chess_rotated.pcd", in the working directory. On any other result the pose is left as it
// was and no file is written. annotated gets the gray image in colour with the corners, the
// outer and centre marks and the edge lengths in mm (or "Chess NOT Found").
QZPL_EXPORT int detectChessBoard(cv::Mat gray, cv::Mat xyz, Eigen::Affine3f& pose, cv::Mat& annotated,
                                 cv::Size pattern);
