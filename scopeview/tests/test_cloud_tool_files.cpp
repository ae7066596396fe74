// The cloud tool's file helpers and colour bar: no screen needed.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "cloud_tool_files.h"

namespace {

// CloudFileKind gives 1 for png, 2 for pcd, 3 for ply and 0 otherwise; the ending must match
// exactly and case-sensitively, so "c.PLY", "d.Png" and "f.pcd.bak" give 0, "png" with no dot
// gives 0, and ".ply" alone still gives 3.
TEST(CloudToolFiles, KindsByTheExactEnding) {
  const struct {
    const char* path;
    int kind;
  } cases[] = {{"a.png", 1}, {"/x/b.pcd", 2}, {"c.ply", 3}, {"c.PLY", 0}, {"d.Png", 0},
               {"e.txt", 0}, {"png", 0},      {".ply", 3},  {"f.pcd.bak", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(CloudFileKind(c.path), c.kind) << c.path;
}

TEST(CloudToolFiles, FolderGivesItsCloudFilesOnly) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Only a.png and d.pcd are expected back: b.txt has no cloud ending, c.PLY fails the
  // case-sensitive match, and the dot-file is left out even though it ends in .pcd.
  for (const char* name : {"a.png", "b.txt", "c.PLY", ".hidden.pcd", "d.pcd"}) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QDir(folder.path()).mkdir("sub.ply"));  // a folder with a cloud ending is not a file
  QStringList files = CollectFolderFiles(folder.path());
  // Sorted first so the comparison does not depend on the order in which the folder is listed.
  files.sort();
  EXPECT_EQ(files, (QStringList{folder.path() + "/a.png", folder.path() + "/d.pcd"}));
  // A folder that has no cloud files, or a path that does not exist, gives an empty list rather
  // than an error.
  EXPECT_TRUE(CollectFolderFiles(folder.filePath("sub.ply")).isEmpty());
  EXPECT_TRUE(CollectFolderFiles(folder.filePath("missing")).isEmpty());
}

TEST(CloudToolFiles, ColourBarAndHandleImages) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString before = QDir::currentPath();
  // BuildColorBar writes its two images under ./res relative to the working folder, so the test
  // moves into the temporary folder and reads them back before moving out.
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  ASSERT_TRUE(QDir().mkdir("res"));
  const cv::Mat bar = BuildColorBar(true);
  const cv::Mat written = cv::imread("./res/colorbar.png", cv::IMREAD_UNCHANGED);
  const cv::Mat handle = cv::imread("./res/colorch.png", cv::IMREAD_UNCHANGED);
  QDir::setCurrent(before);

  ASSERT_EQ(bar.type(), CV_8UC3);
  ASSERT_EQ(bar.size(), cv::Size(1020, 20));
  // The expected colours run blue, green, red, black, white across the 1020 columns; column 254
  // shows the per-column step, with blue down to 1 and green up to 254 just before pure green at
  // 255.
  const struct {
    int column;
    cv::Vec3b bgr;
  } columns[] = {{0, {255, 0, 0}}, {254, {1, 254, 0}}, {255, {0, 255, 0}},
                 {510, {0, 0, 255}}, {765, {0, 0, 0}}, {1019, {254, 254, 254}}};
  for (const auto& c : columns) {
    for (int row : {0, 19}) EXPECT_EQ(bar.at<cv::Vec3b>(row, c.column), c.bgr) << c.column << " row " << row;
  }
  // Every row carries the same colours, so row 7 must match row 0 exactly.
  EXPECT_EQ(cv::norm(bar.row(0), bar.row(7), cv::NORM_INF), 0);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(cv::norm(written, bar, cv::NORM_INF), 0);

  // The handle is 5 wide and 10 high in BGRA: column 3 is fully transparent, column 1 is opaque
  // white in rows 2 to 7, and every other pixel is opaque black.
  ASSERT_EQ(handle.type(), CV_8UC4);
  ASSERT_EQ(handle.size(), cv::Size(5, 10));
  for (int row = 0; row < 10; ++row) {
    for (int column = 0; column < 5; ++column) {
      const cv::Vec4b expected = column == 3                                     ? cv::Vec4b(0, 0, 0, 0)
                                 : column == 1 && row >= 2 && row <= 7 ? cv::Vec4b(255, 255, 255, 255)
                                                                               : cv::Vec4b(0, 0, 0, 255);
      EXPECT_EQ(handle.at<cv::Vec4b>(row, column), expected) << row << ", " << column;
    }
  }
}

}  // namespace
