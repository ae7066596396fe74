// The 3-D view's named clouds and files: image-cloud PNG, PCD and PLY reading, colours, boxes, and
// the frame clouds the image saver writes (PCD and PNG, read back by OpenCV's Python binding).
#include <QGuiApplication>
#include <QProcess>

#include <opencv2/imgcodecs.hpp>
#include <pcl/io/pcd_io.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "main_window.h"
#include "view3d_probe.h"

namespace {

using namespace view3dtest;

// Fixture built on ViewFixture, whose folder, view and window members the tests use; Path gives
// the full file name inside the test folder.
class ViewFiles : public ViewFixture {
 protected:
  std::string Path(const QString& name) const { return folder.file(name).toStdString(); }

  // An image cloud of the given size whose every pixel holds (x, y, z) samples.
  std::string WritePng(const QString& name, int rows, int columns, cv::Vec3w sample) const {
    const std::string path = Path(name);
    // Every pixel gets the same three 16-bit channel values, written as a 16-bit three-channel
    // PNG.
    EXPECT_TRUE(cv::imwrite(path, cv::Mat(rows, columns, CV_16UC3, cv::Scalar(sample[0], sample[1], sample[2]))));
    return path;
  }

  // Runs python3 with OpenCV on the program text; its standard output, trimmed.
  static QString Python(const QString& program) {
    // Exit code and standard error are checked here; the output is trimmed so the newline print
    // adds does not matter.
    QProcess python;
    python.start("python3", {"-c", program});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
  }

};

TEST_F(ViewFiles, ImageCloudsAreReadAsWhitePointsInTenthsOfAMillimetre) {
  // A file whose z samples are all 0 loads with success yet creates no entry under its path.
  const std::string empty = WritePng("empty.png", 2, 3, {5, 5, 0});
  EXPECT_TRUE(view->LoadCloudFile(empty, 1));
  EXPECT_EQ(view->namedClouds.count(empty), 0u);

  // Traced through the checks below: x -123 reads back as -12.3, y 40 as 4.0 and z 50000 as
  // 5000.0, and each point is white (r 255).
  const std::string path = WritePng("cloud.png", 2, 3, {static_cast<uint16_t>(-123), 40, 50000});
  ASSERT_TRUE(view->LoadCloudFile(path, 1));
  // Loading the same path twice appends rather than replaces: 2 x 3 pixels give six points, twice
  // gives 12, kept as one row (width 12, height 1).
  ASSERT_TRUE(view->LoadCloudFile(path, 1));
  const NamedCloud& record = view->namedClouds.at(path);
  ASSERT_EQ(record.cloud.size(), 12u);  // twice six points
  EXPECT_EQ(record.cloud.width, 12u);
  EXPECT_EQ(record.cloud.height, 1u);
  EXPECT_FLOAT_EQ(record.cloud.points[0].x, -12.3f);
  EXPECT_FLOAT_EQ(record.cloud.points[0].y, 4.0f);
  EXPECT_FLOAT_EQ(record.cloud.points[0].z, 5000.0f);
  EXPECT_EQ(record.cloud.points[0].r, 255);

  // An 8-bit PNG, a missing file and a readable image-cloud file opened with type 4 all return
  // false.
  cv::imwrite(Path("grey.png"), cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 1, 1)));
  EXPECT_FALSE(view->LoadCloudFile(Path("grey.png"), 1));
  EXPECT_FALSE(view->LoadCloudFile(Path("missing.png"), 1));
  EXPECT_FALSE(view->LoadCloudFile(path, 4));

  // A stamped file (first byte '2') holds its time over pixels 0 to 3.
  const std::string stamped = WritePng("stamped.png", 2, 4, {'2' | ('0' << 8), 1, 7});
  // 2 x 4 gives eight pixels; with pixels 0 to 3 taken by the stamp, four points remain.
  ASSERT_TRUE(view->LoadCloudFile(stamped, 1));
  EXPECT_EQ(view->namedClouds.at(stamped).cloud.size(), 4u);
}

TEST_F(ViewFiles, NamedCloudsShowHideRecolourAndGo) {
  pcl::PointCloud<PointT> cloud;
  for (int i = 0; i < 3; ++i) {
    PointT point = Coloured(200, 100, 0);
    point.x = 100.0f * i, point.z = 1000;
    cloud.push_back(point);
  }
  const std::string pcd = Path("three.pcd");
  ASSERT_EQ(pcl::io::savePCDFileBinary(pcd, cloud), 0);
  // A missing file under type 2 or type 3 returns false instead of adding an empty record.
  ASSERT_TRUE(view->LoadCloudFile(pcd, 2));
  EXPECT_FALSE(view->LoadCloudFile(Path("missing.pcd"), 2));
  EXPECT_FALSE(view->LoadCloudFile(Path("missing.ply"), 3));

  // A second AddCloud of a shown cloud still returns true; the record's colour comes from the
  // first point (200/255), and the box has max x 200 from the points but min z 0 rather than the
  // cloud's 1000.
  EXPECT_TRUE(view->AddCloud(pcd, true));
  EXPECT_TRUE(view->AddCloud(pcd, true));
  const NamedCloud& record = view->namedClouds.at(pcd);
  EXPECT_TRUE(record.visible);
  EXPECT_DOUBLE_EQ(record.red, 200 / 255.0);
  EXPECT_EQ(record.maxPoint[0], 200.0f);
  EXPECT_EQ(record.minPoint[2], 0.0f);  // the box starts from the stored (0, 0, 0, 1)
  EXPECT_EQ(ActorPoints(*view, pcd).size(), 3u);
  EXPECT_EQ(view->currentCloud->size(), 3u);  // the last named cloud handled is staged there

  // The low three bytes of 0x7F102030 give r 16, g 32, b 48; both the stored points and the drawn
  // actor take the new colour.
  view->SetCloudColor(pcd, 0x7F102030);
  for (const PointT& point : view->namedClouds.at(pcd).cloud.points)
    EXPECT_EQ((std::array<int, 3>{point.r, point.g, point.b}), (std::array<int, 3>{16, 32, 48}));
  for (const ActorPoint& point : ActorPoints(*view, pcd)) EXPECT_EQ(point.rgb, (std::array<int, 3>{16, 32, 48}));

  // Hiding removes the actor but keeps the record with visible false; an unknown name still yields
  // an actor with that id, and RemoveCloud erases the record.
  view->AddCloud(pcd, false);
  EXPECT_EQ(CloudIds(*view).count(pcd), 0u);
  EXPECT_FALSE(view->namedClouds.at(pcd).visible);
  EXPECT_TRUE(view->AddCloud("never loaded", true));
  EXPECT_EQ(CloudIds(*view).count("never loaded"), 1u);
  view->RemoveCloud(pcd);
  EXPECT_EQ(view->namedClouds.count(pcd), 0u);

  // The box is drawn as twelve lines bx_1 to bx_12; bx_2 running from (1, 2, 4) to (0, 2, 4) fits
  // bounds x 0..1, y 2..3, z 4..5, and a call with a null box and true removes all twelve.
  const BoxBounds box{0, 1, 2, 3, 4, 5};
  const ShapeColour colour{0.2, 0.7, 0.1};
  view->DrawBox(&box, "bx", &colour, false);
  std::set<std::string> twelve;
  for (int k = 1; k <= 12; ++k) twelve.insert("bx_" + std::to_string(k));
  std::set<std::string> drawn;
  for (const std::string& id : ShapeIds(*view)) {
    if (id.rfind("bx_", 0) == 0) drawn.insert(id);
  }
  EXPECT_EQ(drawn, twelve);
  EXPECT_EQ(LineEnds(*view, "bx_2"), (std::vector<Vec3>{{1, 2, 4}, {0, 2, 4}}));
  EXPECT_EQ(ShapeColourOf(*view, "bx_7"), (Vec3{0.2, 0.7, 0.1}));
  view->DrawBox(nullptr, "bx", nullptr, true);
  for (const std::string& id : twelve) EXPECT_EQ(ShapeIds(*view).count(id), 0u) << id;

  PointT at;
  at.x = 1.5f, at.y = -2, at.z = 1000;
  // Showing text twice leaves a single PointText shape, so a new call replaces the earlier one.
  view->ShowPointText(at);
  view->ShowPointText(at);
  EXPECT_EQ(ShapeIds(*view).count("PointText"), 1u);
}

// A 640 x 480 frame of which the first 1,000 points are (0, 0, 0), as the frame timer hands it.
cv::Mat FrameWithEmptyPoints() {
  cv::Mat xyz = WallImage(480, 640, 2000, 500);
  // Points are indexed row i / 640, column i % 640, so the 1,000 zeros fill row 0 and the first
  // 360 points of row 1.
  for (int i = 0; i < 1000; ++i) xyz.at<cv::Vec3f>(i / 640, i % 640) = cv::Vec3f(0, 0, 0);
  return xyz;
}

TEST_F(ViewFiles, SparseBinaryPcdOfTheFrame) {
  // Mode 1 drops zero points: 640 x 480 = 307,200 minus 1,000 gives WIDTH 306200 as one row, and
  // binary 1 gives DATA binary.
  view->UpdateCloudFromImage(FrameWithEmptyPoints(), cv::Mat(), false, false, 0);
  Cloud_data_info request;
  request.path = Path("frame_t.pcd");
  request.binary = 1;
  request.mode = 1;
  ASSERT_TRUE(view->SaveCloud(request));
  const QByteArray head = folder.Read("frame_t.pcd").left(400);
  EXPECT_TRUE(head.contains("\nWIDTH 306200\n")) << head.toStdString();
  EXPECT_TRUE(head.contains("\nHEIGHT 1\n"));
  EXPECT_TRUE(head.contains("\nDATA binary\n"));
  EXPECT_TRUE(Logged(window->LogLines(), "Save point cloud: " + QString::fromStdString(request.path), 0));

  // Metres in ASCII: every coordinate divided by 1000.
  request.path = Path("metres_t.pcd");
  request.binary = 0;
  request.mode = 0;
  request.unit = 1;
  ASSERT_TRUE(view->SaveCloud(request));
  pcl::PointCloud<PointT> back;
  ASSERT_EQ(pcl::io::loadPCDFile(request.path, back), 0);
  // Mode 0 keeps all 307,200 points, zeros included, as 480 rows, and the wall depth 2000 comes
  // back as 2.0.
  ASSERT_EQ(back.size(), 307200u);
  EXPECT_EQ(back.height, 480u);
  EXPECT_NEAR(back.points.back().z, 2.0, 1e-6);
}

TEST_F(ViewFiles, ImageCloudPngHoldsTenthsOfAMillimetreWhateverTheUnit) {
  // Mode 2 writes a PNG named after the requested .pcd and no PCD: 1.23 gives 12, -4.56 gives -45
  // (65491), 1000 gives 10000; 7000 clips to 65535, 4000 to 32767 and -4000 to -32768 (32768),
  // three clipped samples.
  for (int unit : {0, 1}) {
    pcl::PointCloud<PointT> cloud;
    PointT a, b, c, empty;
    a.x = 1.23f, a.y = -4.56f, a.z = 1000.0f;
    b.x = 1, b.y = 2, b.z = 7000;
    c.x = 4000, c.y = -4000, c.z = 10;
    cloud.push_back(a), cloud.push_back(b), cloud.push_back(c), cloud.push_back(empty);
    view->UpdateCloud(cloud);
    Cloud_data_info request;
    request.path = Path(QString("png%1_t.pcd").arg(unit));
    request.mode = 2;
    request.unit = unit;
    ASSERT_TRUE(view->SaveCloud(request));
    const QString png = folder.file(QString("png%1_t.png").arg(unit));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(request.path)));
    EXPECT_EQ(Python("import cv2\nm = cv2.imread('" + png + "', cv2.IMREAD_UNCHANGED)\n"
                     "print(m.dtype, m.shape, ' '.join(str(v) for v in m.reshape(-1)))"),
              "uint16 (1, 4, 3) 12 65491 10000 10 20 65535 32767 32768 100 0 0 0");
    EXPECT_TRUE(Logged(window->LogLines(), "3 samples clipped to the 16-bit range in " + png, 1));
    EXPECT_TRUE(Logged(window->LogLines(), "Save point cloud: " + png, 0));
  }
}

TEST_F(ViewFiles, FailedSavesAreReported) {
  // Mode 1 drops both zero points, leaving nothing; SaveCloud still returns true but writes no
  // file and logs the empty-cloud line.
  view->UpdateCloud(pcl::PointCloud<PointT>(2, 1, Coloured(1, 1, 1)));  // two points at (0, 0, 0)
  Cloud_data_info request;
  request.path = Path("sparse_t.pcd");
  request.mode = 1;
  EXPECT_TRUE(view->SaveCloud(request));
  EXPECT_FALSE(QFile::exists(folder.file("sparse_t.pcd")));
  EXPECT_TRUE(Logged(window->LogLines(), "Failed to save point cloud, point cloud is empty ", 0));

  // With a missing folder both the PCD (mode 0) and PNG (mode 2) saves fail, the failure line
  // names the file actually tried, the .png for mode 2, and no success line follows the count
  // taken before the call.
  for (int mode : {0, 2}) {
    request.mode = mode;
    request.path = Path("no/such/folder/frame_t.pcd");
    const int lines = window->LogLines().size();
    EXPECT_FALSE(view->SaveCloud(request)) << mode;
    const QString written = QString::fromStdString(mode == 2 ? Path("no/such/folder/frame_t.png") : request.path);
    EXPECT_TRUE(Logged(window->LogLines(), "Failed to save point cloud: " + written, 2)) << mode;
    EXPECT_FALSE(window->LogLines().mid(lines).join("").contains("Save point cloud:")) << mode;
  }
}

// The image saver's thread copies the current cloud while frames replace it: each file holds one frame.
TEST_F(ViewFiles, SavesDuringFramesHoldOneFrameEach) {
  // The saver thread saves 20 times while the main thread replaces the cloud with walls at depth
  // 2, 3 and on; one depth per file means each save copies a whole frame, and paths is touched
  // only by the saver until join.
  view->UpdateCloudFromImage(WallImage(48, 64, 1, 50), cv::Mat(), false, false, 0);
  std::atomic<bool> done{false};
  std::vector<std::string> paths;
  std::thread saver([&] {
    for (int i = 0; i < 20; ++i) {
      Cloud_data_info request;
      request.path = Path(QString("during%1_t.pcd").arg(i));
      request.binary = 1;
      if (view->SaveCloud(request)) paths.push_back(request.path);
    }
    done = true;
  });
  for (int k = 2; !done; ++k) view->UpdateCloudFromImage(WallImage(48, 64, static_cast<float>(k), 50), cv::Mat(), false, false, 0);
  saver.join();
  ASSERT_EQ(paths.size(), 20u);
  for (const std::string& path : paths) {
    pcl::PointCloud<PointT> back;
    ASSERT_EQ(pcl::io::loadPCDFile(path, back), 0);
    std::set<float> depths;
    for (const PointT& point : back.points) depths.insert(point.z);
    EXPECT_EQ(depths.size(), 1u) << path;
  }
}

}  // namespace
