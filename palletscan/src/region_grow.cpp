#include "palletscan/region_grow.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include <opencv2/imgproc.hpp>

namespace {

// Regions kept by RegionGrow2 have more pixels than this.
constexpr std::size_t kMinRegionPixels = 1000;

// Grows from the seed through unvisited pixels, marking them in `visited` (same size as the
// image) and appending them to `region`; `stack` is scratch space.
void grow(const cv::Mat& image, cv::Point seed, int threshold, std::vector<std::uint8_t>& visited,
          std::vector<cv::Point>& region, std::vector<cv::Point>& stack)
{
    static const cv::Point kSteps[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const int cols = image.cols, rows = image.rows;
    visited[static_cast<std::size_t>(seed.y) * cols + seed.x] = 1;
    region.push_back(seed);
    stack.assign(1, seed);
    while (!stack.empty()) {
        const cv::Point p = stack.back();
        stack.pop_back();
        const int value = image.at<std::uint8_t>(p);
        for (const cv::Point& step : kSteps) {
            const cv::Point q = p + step;
            if (q.x < 0 || q.x > cols - 1 || q.y < 0 || q.y > rows - 1)
                continue;
            std::uint8_t& seen = visited[static_cast<std::size_t>(q.y) * cols + q.x];
            if (seen || std::abs(value - image.at<std::uint8_t>(q)) >= threshold)
                continue;
            seen = 1;
            stack.push_back(q);
            region.push_back(q);
        }
    }
}

}  // namespace

std::vector<cv::Point> RegionGrow(cv::Mat image, cv::Point seed, int threshold)
{
    std::vector<cv::Point> region;
    if (image.type() != CV_8UC1 || seed.x < 0 || seed.y < 0 || seed.x >= image.cols || seed.y >= image.rows)
        return region;
    std::vector<std::uint8_t> visited(image.total(), 0);
    std::vector<cv::Point> stack;
    grow(image, seed, threshold, visited, region, stack);
    return region;
}

std::vector<std::vector<cv::Point>> RegionGrow2(cv::Mat image, int threshold, cv::Mat& coloured)
{
    std::vector<std::vector<cv::Point>> regions;
    if (image.type() != CV_8UC1) {
        coloured.release();
        return regions;
    }
    cv::cvtColor(image, coloured, cv::COLOR_GRAY2BGR);
    const std::size_t seeds = static_cast<std::size_t>(cv::countNonZero(image));
    std::cout << "Region grow total seeds: " << seeds << "\n";
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // Joining is symmetric, so the region of a pixel is the same whichever of its pixels it is
    // grown from: one visit mask serves every region, and a pixel already in a region is no
    // longer a seed.
    std::vector<std::uint8_t> visited(image.total(), 0);
    std::vector<cv::Point> region, stack;
    std::size_t remaining = seeds;
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* row = image.ptr<std::uint8_t>(y);
        for (int x = 0; x < image.cols; ++x) {
            if (row[x] == 0 || visited[static_cast<std::size_t>(y) * image.cols + x])
                continue;
            region.clear();
            grow(image, {x, y}, threshold, visited, region, stack);
            std::size_t ownSeeds = 0;
            for (const cv::Point& p : region)
                ownSeeds += image.at<std::uint8_t>(p) != 0;
            if (region.size() > kMinRegionPixels) {
                std::cout << "Current group size: " << region.size() << "; seeds remaining: " << remaining << "\n";
                const int b = std::rand() % 255, g = std::rand() % 255, r = std::rand() % 255;
                const cv::Vec3b colour(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(r));
                for (const cv::Point& p : region)
                    coloured.at<cv::Vec3b>(p) = colour;
                regions.push_back(region);
            }
            remaining -= ownSeeds;
        }
    }
    return regions;
}
