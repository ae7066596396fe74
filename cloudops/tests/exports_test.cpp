#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Names of the dynamic symbols the library defines, demangled up to their argument list,
// without the linker's own markers and the standard library's template instantiations (the
// compiler always makes those visible).
std::set<std::string> ownExports()
{
    std::istringstream lines(cloudops_test::runCommand("nm -D --defined-only " CLOUDOPS_LIBRARY));
    const std::regex standard(R"(^_Z(TI|TS|TV|GV)?Z?N?[KVr]*St)");
    std::set<std::string> names;
    std::string line;
    while (std::getline(lines, line)) {
        const std::string symbol = line.substr(line.rfind(' ') + 1);  // "<address> <type> <symbol>"
        if (symbol.rfind("_Z", 0) != 0) {
            if (symbol != "__bss_start" && symbol != "_edata" && symbol != "_end" && symbol != "_init" &&
                symbol != "_fini")
                names.insert(symbol);
            continue;
        }
        if (std::regex_search(symbol, standard))
            continue;
        int status = 0;
        char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
        const std::string name = status == 0 ? demangled : symbol;
        std::free(demangled);
        names.insert(name.substr(0, name.find('(')));
    }
    return names;
}

}  // namespace

TEST(Exports, OnlyTheInterfaceIsVisible)
{
    const std::set<std::string> expected = {
        "brevane::BrevaneLogger::log",
        "brevane::BrevaneLogger::shutdown",
        "brevane::Line3D::distance",
        "brevane::Line3D::onLine",
        "brevane::Line3D::projectOnto",
        "brevane::Line3D::flip",
        "brevane::Plane::Plane",
        "brevane::Plane::projectOnto",
        "brevane::Plane::signedDistance",
        "brevane::convertXyzToCloud",
        "brevane::mmdata2cloud",
        "brevane::cloud2depthVis",
        "brevane::computeNormals",
        "brevane::giveCloudColor",
        "brevane::SegmentEuclidean::SegmentEuclidean",
        "brevane::SegmentEuclidean::~SegmentEuclidean",
        "brevane::SegmentEuclidean::setParameter",
        "brevane::SegmentEuclidean::setInputCloud",
        "brevane::SegmentEuclidean::getClusters",
        "brevane::SegmentEuclidean::getRenderResult",
        "brevane::convert2PointCloud",
        "brevane::planeFitting",
        "brevane::add_axis",
        "brevane::add_axis2",
        "add_cross",
        "brevane::saveImageCloud",
        "brevane::loadImageCloud",
        "brevane::endsWith",
        "getColorCloud",
        "savePngCloud",
        "brevane::computeCentroid",
        "brevane::computeCloudResolution",
        "brevane::getMinMax3D",
        "brevane::getOBB",
        "brevane::getIndicesFromOBB",
        "brevane::mapToObbCoordinateSystem",
        "brevane::rotatePoint",
        "brevane::rotatePointCloud",
        "brevane::estimateNormals",
        "brevane::normalFilter",
        "brevane::extractLine",
        "brevane::extractPlane",
        "brevane::extractNegativeIndices",
        "brevane::condFilter",
        "brevane::downsampling",
        "brevane::extractPointCloud",
        "brevane::findOutermostPoint",
        "brevane::parallel_radiusFilter",
        "brevane::parallel_statisticalFilter",
        "brevane::projectToPlane",
        "brevane::radiusFilter",
        "brevane::statisticalFilter",
        "brevane::calculateAdjacentPoints",
        "brevane::euclideanCluster",
        "brevane::parallel_euclideanCluster",
        "brevane::extractIndices",
        "operator-",
        "operator-=",
        "operator&&",
        "operator||",
        "operator+",
        "operator+=",
        "operator*",
        "operator*=",
    };
    const std::set<std::string> exported = ownExports();
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(), std::back_inserter(missing));
    std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "unexpected: " << ::testing::PrintToString(extra);
}
