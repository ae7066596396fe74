#include "palletscan/point_set_locator.h"

// The four-leg, two-leg and pocket searches are not part of the library yet: each answers its
// own "not found" status, and the pocket search joins the tree thread as its contract says.

int PointSetLocator::searchQuadLegs(const std::vector<Eigen::Vector4f>&, CloudPtr&)
{
    return -2;
}

int PointSetLocator::searchTwoLegs(const std::vector<Eigen::Vector4f>&, CloudPtr&)
{
    return -11;
}

int PointSetLocator::searchByHole(std::thread& kd_thread)
{
    joinTreeThread(kd_thread);
    return -6;
}
