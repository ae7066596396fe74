// The 3-D view's live cloud: frames into the cloud, the ground patch, the actor's re-adds, the zone
// colours of the obstacle view, the presets, keys and camera moves.
#include <QGuiApplication>
#include <QTest>

#include <memory>

#include "main_window.h"
#include "view3d_probe.h"

namespace {

using namespace view3dtest;

// Adds two helpers to the fixture: one builds hand-placed points in a known order, and one reads
// the colours the "cloud" actor really renders, so tests can check what is drawn and not only what
// is stored.
class ViewLive : public ViewFixture {
 protected:
  // A one-row XYZ image of the given points.
  static cv::Mat Row(const std::vector<cv::Vec3f>& points) {
    // CV_32FC3 is the three-floats-per-pixel layout that UpdateCloudFromImage takes as a frame. A
    // single row keeps the points in the order given, so the colour lists in the obstacle tests
    // line up index by index.
    cv::Mat xyz(1, static_cast<int>(points.size()), CV_32FC3);
    for (size_t i = 0; i < points.size(); ++i) xyz.at<cv::Vec3f>(0, static_cast<int>(i)) = points[i];
    return xyz;
  }

  // The colours of the shown cloud, point by point.
  std::vector<std::array<int, 3>> ShownColours() const {
    std::vector<std::array<int, 3>> colours;
    // This reads the rendered actor rather than currentCloud, because the obstacle view colours
    // and moves only the shown copy.
    for (const ActorPoint& point : ActorPoints(*view, "cloud")) colours.push_back(point.rgb);
    return colours;
  }

};

using Rgb = std::array<int, 3>;
// Orange has green 127. This is the colour the obstacle view gives to points in the middle free
// box.
const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kYellow{255, 255, 0}, kOrange{255, 127, 0};

// The 480x640 colour image does not match the 240x320 XYZ image, so every point is white. The
// cloud keeps the image's organised shape: 320 x 240 = 76800 points, width 320 and height 240.
TEST_F(ViewLive, FrameBecomesTheCloudWhiteWhenTheColourDoesNotFit) {
  const cv::Mat xyz = WallImage(240, 320, 2000, 500);
  cv::Mat colour(480, 640, CV_8UC3, cv::Scalar(1, 2, 3));
  view->UpdateCloudFromImage(xyz, colour, true, false, 0);
  ASSERT_EQ(view->currentCloud->size(), 76800u);
  EXPECT_EQ(view->currentCloud->width, 320u);
  EXPECT_EQ(view->currentCloud->height, 240u);
  for (const PointT& point : view->currentCloud->points) ASSERT_EQ(Rgb({point.r, point.g, point.b}), kWhite);

  // A colour image of the same size gives its bytes in order: red, green, blue.
  cv::Mat fitting(240, 320, CV_8UC3, cv::Scalar(1, 2, 3));
  view->UpdateCloudFromImage(xyz, fitting, true, false, 0);
  EXPECT_EQ(Rgb({view->currentCloud->points[5].r, view->currentCloud->points[5].g, view->currentCloud->points[5].b}),
            (Rgb{1, 2, 3}));
  // With the colour flag off, even a colour image of the right size is ignored, and point 5 is
  // white again (red 255).
  view->UpdateCloudFromImage(xyz, fitting, false, false, 0);
  EXPECT_EQ(view->currentCloud->points[5].r, 255);
  // An image that is not three floats per pixel is not a frame.
  view->UpdateCloudFromImage(cv::Mat(4, 4, CV_16UC3, cv::Scalar(1, 1, 1)), fitting, false, false, 0);
  // A rejected CV_16UC3 image leaves the previous 76800-point cloud as it was; it does not clear
  // it.
  EXPECT_EQ(view->currentCloud->size(), 76800u);
}

TEST_F(ViewLive, GroundPatchOnlyAtHeightZeroOrMore) {
  const cv::Mat xyz = WallImage(240, 320, 2000, 500);
  view->UpdateCloudFromImage(xyz, cv::Mat(), false, true, 0);
  // 80217 - 76800 = 3417 ground points, which is 67 x 51. Adding them flattens the cloud into one
  // row: width 80217, height 1.
  ASSERT_EQ(view->currentCloud->size(), 80217u);
  EXPECT_EQ(view->currentCloud->width, 80217u);
  EXPECT_EQ(view->currentCloud->height, 1u);
  for (size_t i = 76800; i < 80217; ++i) {
    const PointT& point = view->currentCloud->points[i];
    ASSERT_EQ(Rgb({point.r, point.g, point.b}), (Rgb{10, 200, 200})) << i;
    ASSERT_EQ(point.y, 0.0f);
  }
  // The patch steps every 30 from x -1000 and z 1000. Its last point is the 67th column and the
  // 51st row, x = -1000 + 66*30 = 980 and z = 1000 + 50*30 = 2500.
  EXPECT_EQ(view->currentCloud->points.back().x, -1000.0f + 66 * 30);
  EXPECT_EQ(view->currentCloud->points.back().z, 1000.0f + 50 * 30);
  // A negative ground height skips the patch, and the cloud is again organised with 240 rows.
  view->UpdateCloudFromImage(xyz, cv::Mat(), false, true, -1);
  EXPECT_EQ(view->currentCloud->size(), 76800u);
  EXPECT_EQ(view->currentCloud->height, 240u);
}

// reAddCount counts how often the cloud actor is added anew. Frames 1 to 3 each add it again. From
// frame 4 on, the actor's data is updated in place and the count stays at 3.
TEST_F(ViewLive, FirstThreeFramesReAddTheActorThenItIsUpdated) {
  ASSERT_EQ(view->reAddCount, 0);
  vtkActor* actor = nullptr;
  for (int frame = 1; frame <= 4; ++frame) {
    view->UpdateCloudFromImage(WallImage(24, 32, 1000.0f * frame, 50), cv::Mat(), false, false, 0);
    EXPECT_EQ(view->reAddCount, std::min(frame, 3)) << frame;
    if (frame == 3) actor = CloudActor(*view, "cloud");
  }
  EXPECT_EQ(CloudActor(*view, "cloud"), actor);  // the fourth frame went into the third frame's actor
  const std::vector<ActorPoint> shown = ActorPoints(*view, "cloud");
  ASSERT_EQ(shown.size(), 768u);
  // The fourth frame's wall depth, 1000 * 4 = 4000, is what the reused actor shows, so it did
  // receive the new data.
  EXPECT_EQ(shown[0].position[2], 4000.0);
  // strongRefresh forces one more re-add after the first three, and the count goes to 4.
  view->strongRefresh = true;
  view->UpdateCloudFromImage(WallImage(24, 32, 500, 50), cv::Mat(), false, false, 0);
  EXPECT_EQ(view->reAddCount, 4);
}

// With zoneKind 0 only squareZone is used. x 500 inside the y and z band of ±500 shows red, x 1500
// shows yellow. x exactly 1000, and y 600 outside the band, stay white.
TEST_F(ViewLive, ObstacleViewColoursTheSquareZones) {
  view->obstacleView = true;
  view->zoneKind = 0;
  view->squareZone = {1000, -500, -500, 2000, 500, 500, 0};
  view->UpdateCloudFromImage(Row({{500, 0, 0}, {1500, 0, 0}, {1000, 0, 0}, {500, 600, 0}}), cv::Mat(), false, false, 0);
  EXPECT_EQ(ShownColours(), (std::vector<Rgb>{kRed, kYellow, kWhite, kWhite}));
  // The shown cloud is in the vehicle frame; the current cloud stays in the camera frame.
  view->SetCameraPose(0, 0, 0, 100, 0, 0);
  view->UpdateCloudFromImage(Row({{500, 0, 0}}), cv::Mat(), false, false, 0);
  // The last three SetCameraPose arguments are the translation. The x shift of 100 moves the shown
  // point from 500 to 600.
  EXPECT_EQ(ActorPoints(*view, "cloud")[0].position[0], 600.0);
  EXPECT_EQ(view->currentCloud->points[0].x, 500.0f);
}

// With zoneKind 1, only the first point falls in the warning sector. Changing its y to 0, or its z
// to 600, leaves it white.
TEST_F(ViewLive, ObstacleViewColoursTheSectorsAndTheFreeBoxes) {
  view->obstacleView = true;
  view->zoneKind = 1;
  view->sectorWarning = {1000, 30, 30, -500, 500, 0, 500};
  view->UpdateCloudFromImage(Row({{400, 500, 0}, {400, 0, 0}, {400, 500, 600}}), cv::Mat(), false, false, 0);
  EXPECT_EQ(ShownColours(), (std::vector<Rgb>{kYellow, kWhite, kWhite}));

  // The free boxes are nested along x, with ends at 1000, 2000 and 3000. The innermost box that
  // holds a point decides its colour: 500 is red, 1500 orange, 2500 yellow, and 3500, outside all
  // of them, white.
  view->zoneKind = 2;
  view->freeNotify = {0, -500, -500, 3000, 500, 500};
  view->freeWarning = {0, -500, -500, 2000, 500, 500};
  view->freeDanger = {0, -500, -500, 1000, 500, 500};
  view->UpdateCloudFromImage(Row({{500, 0, 0}, {1500, 0, 0}, {2500, 0, 0}, {3500, 0, 0}}), cv::Mat(), false, false, 0);
  EXPECT_EQ(ShownColours(), (std::vector<Rgb>{kRed, kOrange, kYellow, kWhite}));
}

// The two avoidance points are added to the shown cloud, 76800 + 2 = 76802, and the list is
// emptied by that frame. The next frame shows only the wall.
TEST_F(ViewLive, AvoidancePointsShowOnOneFrame) {
  view->obstacleView = true;
  for (int i = 0; i < 2; ++i) view->avoidancePoints->push_back(Coloured(205, 0, 116));
  const cv::Mat xyz = WallImage(240, 320, 2000, 500);
  view->UpdateCloudFromImage(xyz, cv::Mat(), false, false, 0);
  const std::vector<ActorPoint> first = ActorPoints(*view, "cloud");
  ASSERT_EQ(first.size(), 76802u);
  EXPECT_EQ(first.back().rgb, (Rgb{205, 0, 116}));
  EXPECT_TRUE(view->avoidancePoints->empty());
  view->UpdateCloudFromImage(xyz, cv::Mat(), false, false, 0);
  EXPECT_EQ(ActorPoints(*view, "cloud").size(), 76800u);
}

// The two points span x 0..1000, y 0..500 and z 1000..3000, so each preset aims at the centre
// (500, 250, 2000).
TEST_F(ViewLive, PresetsFrameTheCloudAndKeysReachThem) {
  pcl::PointCloud<PointT> two;
  PointT near = Coloured(255, 255, 255), far = Coloured(255, 255, 255);
  near.z = 1000;
  far.x = 1000, far.y = 500, far.z = 3000;
  two.push_back(near);
  two.push_back(far);
  view->UpdateCloud(two);
  view->UpdateCloud(pcl::PointCloud<PointT>());  // an empty cloud leaves the shown one
  ASSERT_EQ(view->currentCloud->size(), 2u);

  ASSERT_TRUE(Realised(view));
  // The '[' key reaches the front preset, which looks along +z from z -1000.
  QTest::keyClick(view->vtkWidget, Qt::Key_BracketLeft, Qt::NoModifier);
  CameraPose pose = CameraOf(*view);
  ExpectNear(pose.position, {500, 250, -1000}, 1e-6, "front position");
  ExpectNear(pose.focal, {500, 250, 2000}, 1e-6, "front focal point");
  view->SetViewType(5);
  pose = CameraOf(*view);
  // The top preset looks down from y -3000 with +z as up, because y points down in this frame.
  ExpectNear(pose.position, {500, -3000, 2000}, 1e-6, "top position");
  ExpectNear(pose.up, {0, 0, 1}, 1e-6, "top up");
  // View type 7 does not move the camera; it keeps the top preset's position.
  view->SetViewType(7);
  ExpectNear(CameraOf(*view).position, pose.position, 0, "type 7");

  // In the obstacle view every preset change is refused, the camera stays, and one line is logged.
  view->obstacleView = true;
  view->SetViewType(1);
  ExpectNear(CameraOf(*view).position, pose.position, 0, "obstacle view");
  EXPECT_TRUE(Logged(window->LogLines(),
                     "Switching between other perspectives is not currently supported in obstacle avoidance mode", 1));
}

TEST_F(ViewLive, KeysChangeThePointSizeWithinItsRange) {
  ASSERT_TRUE(Realised(view));
  // Seven 'D' presses stop at 6, and six 'a' presses from there stop at 1. The size is held to
  // 1..6, and both letter cases work.
  for (int i = 0; i < 7; ++i) QTest::keyClick(view->vtkWidget, 'D');
  EXPECT_EQ(view->pointSize, 6);
  for (int i = 0; i < 6; ++i) QTest::keyClick(view->vtkWidget, 'a');
  EXPECT_EQ(view->pointSize, 1);
  view->ResetView(false);
  QTest::keyClick(view->vtkWidget, '/');  // preset 6 of the (empty) cloud: the camera stays
  // The empty cloud has no bounds to frame, so the camera keeps the reset position (0, 0, -1000).
  ExpectNear(CameraOf(*view).position, {0, 0, -1000}, 0, "empty cloud");
}

TEST_F(ViewLive, CameraMovesAndLinesFromTheCamera) {
  view->ResetView(false);
  view->SetViewOption(0, 5.7);
  // The step option is truncated to an integer: 5.7 gives 5 steps.
  EXPECT_EQ(view->cameraSteps, 5);
  view->MoveCameraTo(std::array<float, 3>{0, 0, 1000});
  CameraPose pose = CameraOf(*view);
  // From the reset position (0, 0, -1000), moving towards the focal point (0, 0, 1000) ends 200
  // short of it, at z 800.
  ExpectNear(pose.position, {0, 0, 800}, 1e-3, "move without turn");
  ExpectNear(pose.focal, {0, 0, 1000}, 0, "focal point");
  EXPECT_TRUE(view->visualizer->getShapeActorMap()->size() > 0);

  view->ResetView(false);
  view->SetViewOption(2, 2.0);
  // The line runs from the origin to (100, 0, 0) under the name "PointAlgorithm", coloured green
  // (0, 1, 0).
  view->AddLine(PointT(), [] {
    PointT end;
    end.x = 100;
    return end;
  }(), "PointAlgorithm", {0, 1, 0}, true);
  EXPECT_EQ(LineEnds(*view, "PointAlgorithm"), (std::vector<Vec3>{{0, 0, 0}, {100, 0, 0}}));
  EXPECT_EQ(ShapeColourOf(*view, "PointAlgorithm"), (Vec3{0, 1, 0}));

  view->SetViewOption(0, 0);
  view->MoveCameraTo(std::array<float, 3>{10, 20, 30});  // no steps: the focal point jumps, the camera stays
  pose = CameraOf(*view);
  ExpectNear(pose.focal, {10, 20, 30}, 1e-9, "jump");
  ExpectNear(pose.position, {0, 0, -1000}, 1e-9, "no move");
}

}  // namespace
