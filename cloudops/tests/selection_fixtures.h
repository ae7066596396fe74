#pragma once

#include <memory>
#include <vector>

#include <pcl/PointIndices.h>

namespace cloudops_test {

// A set selection of exactly these points.
inline std::shared_ptr<pcl::PointIndices> selectionOf(std::vector<int> indices)
{
    auto selection = std::make_shared<pcl::PointIndices>();
    selection->indices = std::move(indices);
    return selection;
}

}  // namespace cloudops_test
