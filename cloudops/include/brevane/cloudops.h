#pragma once

// Everything Cloudops exports.
#include "brevane/axis_markers.h"
#include "brevane/conversions.h"
#include "brevane/image_cloud.h"
#include "brevane/line3d.h"
#include "brevane/logger.h"
#include "brevane/plane.h"
#include "brevane/plane_fitting.h"
#include "brevane/segment_euclidean.h"
