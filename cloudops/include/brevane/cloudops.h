#pragma once

// Everything Cloudops exports.
#include "brevane/axis_markers.h"
#include "brevane/cloud_geometry.h"
#include "brevane/conversions.h"
#include "brevane/euclidean_cluster.h"
#include "brevane/image_cloud.h"
#include "brevane/index_sets.h"
#include "brevane/line3d.h"
#include "brevane/logger.h"
#include "brevane/neighbour_graph.h"
#include "brevane/normals.h"
#include "brevane/plane.h"
#include "brevane/plane_fitting.h"
#include "brevane/point_filters.h"
#include "brevane/sac_extraction.h"
#include "brevane/segment_euclidean.h"
