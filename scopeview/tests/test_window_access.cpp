// The access levels, the parameter groups, the menu copy, the model names and the information rows
// of the main window, and its depth-filter form read from texts: no network, no camera link.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QTreeWidget>

#include <cstring>

#include "camera_wrapper.h"
#include "main_window.h"
#include "shell_support.h"
#include "ui_mainwindow.h"
#include "window_probe.h"

namespace {

// Each test sends the logs into its working folder and starts from level 0. Enter fills the modal
// dialog with the given text, or cancels it, presses the level switch, and keeps the tips shown.
// It also checks that the dialog is a password prompt with its fixed title and label.
class WindowAccess : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SqSetInfoOutput(0, false, (folder.path() + "/log/").toUtf8().constData(), 0), 0);
    ASSERT_EQ(window.accessLevel, 0);  // the window starts at level 0
  }
  void TearDown() override { SqSetInfoOutput(3, false, nullptr, 0); }

  // This is the camera library's log in the working folder. It is used to check that no entered
  // code is ever written there.
  QString CamlinkLog() const { return QString::fromUtf8(folder.Read("log/qz_camera.log")); }
  void Enter(const QString& code, bool cancel = false) {
    ModalDriver driver(code, cancel);
    MainWindowProbe::Switch(window);
    tips = driver.tips;
    EXPECT_EQ(driver.title, "登录");
    EXPECT_EQ(driver.label, "请输入密码：");
    EXPECT_TRUE(driver.password);
  }
  Ui::MainWindow& ui() { return *window.form(); }

  LanguageGuard english{0};
  WorkingFolder folder;
  MainWindow window;
  QStringList tips;
};

// The administrator code gives level 1. It shows the administrator groups with red frames and
// keeps the developer groups hidden.
TEST_F(WindowAccess, AdministratorCodeShowsTheAdministratorGroupsFramedRed) {
  Enter("tulip8063");
  EXPECT_EQ(window.accessLevel, 1);
  EXPECT_TRUE(tips.isEmpty());
  EXPECT_FALSE(ui().widget_admin_2d->isHidden());
  EXPECT_FALSE(ui().motion_blur->isHidden());
  EXPECT_TRUE(ui().widget_dev_func->isHidden());
  EXPECT_EQ(ui().widget_admin_2d->styleSheet(), "#widget_admin_2d{border: 1px solid #ff2424;border-radius: 4px;}");
  EXPECT_EQ(ui().line_2->styleSheet(), "border: 1px solid #ff2424;");
  EXPECT_EQ(ui().widget_5->styleSheet(),
            "#widget_5{background: qlineargradient(x1:0,y1:1,x2:1,y2:1,stop:0 #1b1d21, stop:0.4 #0c98dc, stop:0.6 "
            "#1b1d21) }");
  // A second press returns to level 0 at once.
  MainWindowProbe::Switch(window);
  // Going back to level 0 hides the administrator groups and restores black lines.
  EXPECT_EQ(window.accessLevel, 0);
  EXPECT_TRUE(ui().widget_admin_2d->isHidden());
  EXPECT_EQ(ui().line_1->styleSheet(), "border: 1px solid black;");
  // The accepted code does not appear in the log.
  EXPECT_FALSE(CamlinkLog().contains("tulip8063"));
}

// The developer code gives level 2, shows every group including the developer ones, and shows a
// single tip.
TEST_F(WindowAccess, DeveloperCodeShowsEveryGroupWithTheTip) {
  Enter("kmv.icwpiejxx.jqdos");
  EXPECT_EQ(window.accessLevel, 2);
  EXPECT_EQ(tips, QStringList{"已进入开发者模式!"});
  EXPECT_FALSE(ui().widget_dev_collect->isHidden());
  EXPECT_EQ(ui().widget_dev_3d->styleSheet(), "#widget_dev_3d{border: 1px solid #CF0DFF ;border-radius: 4px;}");
  EXPECT_EQ(ui().line_1->styleSheet(), "border: 1px solid #0c98dc;");
  EXPECT_FALSE(CamlinkLog().contains("kmv.icwpiejxx.jqdos"));
}

// A wrong code warns and keeps level 0 and its look; a cancelled dialog says nothing.
TEST_F(WindowAccess, WrongOrCancelledCodeKeepsLevelZero) {
  const QString level0_line = ui().line_2->styleSheet();
  Enter("tulip8064");
  // A wrong code gives one tip and logs it as an error line, and the level stays 0.
  EXPECT_EQ(window.accessLevel, 0);
  EXPECT_EQ(tips, QStringList{"密码错误!"});
  EXPECT_TRUE(CamlinkLog().contains("USERLOG:#E密码错误!"));
  Enter("tulip8063", /*cancel=*/true);
  EXPECT_EQ(window.accessLevel, 0);
  EXPECT_TRUE(tips.isEmpty());
  EXPECT_EQ(ui().line_2->styleSheet(), level0_line);
  EXPECT_TRUE(ui().widget_admin_2d->isHidden());
  // The shared prefix covers both entered codes, so neither the wrong one nor the cancelled one
  // reached the log.
  EXPECT_FALSE(CamlinkLog().contains("tulip806"));
}

// The codes are settings: another administrator code replaces the built-in one.
TEST_F(WindowAccess, CodesComeFromTheSettings) {
  // An admin_code in the [access] section replaces the built-in code, and the built-in code is
  // then refused.
  folder.Write("conf/QZSQAPP.ini", "[access]\nadmin_code=rose42\n");
  Enter("tulip8063");
  EXPECT_EQ(window.accessLevel, 0);
  Enter("rose42");
  EXPECT_EQ(window.accessLevel, 1);
  EXPECT_FALSE(CamlinkLog().contains("rose42"));
}

// The extra filter group appears only when filter mode 2 is chosen and the level is above 0.
// Switching back to level 0 hides it. Mode 1 keeps it hidden even at level 1.
TEST_F(WindowAccess, FilterMoreNeedsExpertModeAndALevel) {
  ui().comboBox_filter_mode->setCurrentIndex(2);
  Enter("tulip8063");
  EXPECT_FALSE(ui().widget_filter_more->isHidden());
  MainWindowProbe::Switch(window);
  EXPECT_TRUE(ui().widget_filter_more->isHidden());
  ui().comboBox_filter_mode->setCurrentIndex(1);
  Enter("tulip8063");
  EXPECT_TRUE(ui().widget_filter_more->isHidden());
}

// Show-all on page 1 opens groups 10, 11 and 12 only; numbers without a group change nothing.
TEST_F(WindowAccess, ShowAllOpensTheCurrentPagesGroupsOnly) {
  EXPECT_TRUE(ui().widget_waican->isHidden());  // every group is folded at start
  EXPECT_EQ(ui().label_24->styleSheet(), "QLabel{border-image:url(./res/group_hide.png); }");
  // Page 1 holds groups 10, 11 and 12, which are the widgets checked below.
  ui().tabWidget_tool->setCurrentIndex(1);
  ui().toolButton_all_show->click();
  for (QWidget* shown : {ui().widget_waican, ui().widget_waican_2, ui().widget_4}) EXPECT_FALSE(shown->isHidden());
  EXPECT_EQ(ui().label_24->styleSheet(), "QLabel{border-image:url(./res/group_show.png); }");
  for (QWidget* hidden : {ui().group_imgshow_set, ui().group_filter, ui().widget_7, ui().widget_sdk_conf})
    EXPECT_TRUE(hidden->isHidden());
  // Group 13 has no widget and changes nothing. Group 4 flips group_filter open and leaves the
  // other groups as they were.
  MainWindowProbe::Group(window, 13);
  MainWindowProbe::Group(window, 4);  // one group flips
  EXPECT_FALSE(ui().group_filter->isHidden());
  EXPECT_TRUE(ui().gb_tof_ctrl->isHidden());
  ui().toolButton_all_hide->click();  // hide-all folds the page's groups again
  for (QWidget* folded : {ui().widget_waican, ui().widget_waican_2, ui().widget_4}) EXPECT_TRUE(folded->isHidden());
}

// With no current row, copying leaves the clipboard text as it was.
TEST_F(WindowAccess, CopyWithoutARowLeavesTheClipboard) {
  QApplication::clipboard()->setText("kept");
  MainWindowProbe::CopyAction(window);
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  window.AddDeviceInfoRow("Camera type", MainWindow::CameraModelName(1003).c_str());
  // A null value gives the row an empty second column.
  window.AddDeviceInfoRow("Empty", nullptr);
  ui().tree_camera_prop->setCurrentItem(ui().tree_camera_prop->topLevelItem(0));
  MainWindowProbe::CopyAction(window);
  // Copying the current row puts its value on the clipboard, upper-cased: the table's name for
  // type 1003 is mixed case.
  EXPECT_EQ(QApplication::clipboard()->text(), "Q6PRO");
  EXPECT_EQ(ui().tree_camera_prop->topLevelItem(1)->text(1), "");
}

// Some types share a name (1003 and 1007, 1005 and 1006, 2003 and 2005). Types outside the table,
// including 0 and the gap at 1008, give "null".
TEST(CameraModelName, NamesEveryTypeOfTheTable) {
  const std::pair<int, const char*> cases[] = {
      {1001, "Q5"},    {1002, "Q8"},     {1003, "Q6Pro"},  {1007, "Q6Pro"},     {1004, "Q6_MEGA"}, {1005, "Q6"},
      {1006, "Q6"},    {2001, "R7"},     {2002, "R5"},     {2003, "R5Max"},     {2005, "R5Max"},   {2101, "R8"},
      {2108, "R74"},   {2109, "R74Pro"}, {2110, "R74Ultra"}, {2201, "R77"},     {3001, "U7"},      {3002, "U5"},
      {4001, "W7"},    {4002, "W5"},     {5001, "Y8"},     {5002, "Y6"},        {6001, "Z7Pro"},   {6002, "Z5Pro"},
      {9999, "null"},  {0, "null"},      {1008, "null"}};
  for (const auto& [type, name] : cases) EXPECT_EQ(MainWindow::CameraModelName(type), name) << type;
}

// The filter form read from texts, on a camera marked open (no link: nothing is read or written).
class FilterForm : public testing::Test {
 protected:
  // The camera is only marked open and has a made-up handle. params_dir is created so that a
  // rejected text can be dumped into it.
  void SetUp() override {
    QzDeviceInfo info{};
    info.handle = 0x1a2b3c4d5eULL;
    std::strcpy(info.cameraid, "CAM01");
    camera = std::make_shared<Camera>(info, &window);
    camera->opened = true;
    camera->params_dir = (folder.path() + "/params/CAM01/").toStdString();
    QDir().mkpath(QString::fromStdString(camera->params_dir));
    window.cameraMap[info.handle] = camera;
    window.currentHandle = info.handle;
  }
  // The open mark is cleared before the fixture's members are destroyed.
  void TearDown() override { camera->opened = false; }
  Ui::MainWindow& ui() { return *window.form(); }

  LanguageGuard english{0};
  WorkingFolder folder;
  MainWindow window;
  CameraPtr camera;
};

TEST_F(FilterForm, ShowsKnownFiltersAndDisablesMissingOnes) {
  ui().checkBox_kalman->setChecked(true);
  ui().dbp_rest_diff->setValue(0.05);
  // The unknown "foo" entry is skipped. rmFlyPix has no "is_enable" and no parameters.
  window.ReadFilterConfig(R"({"motion_blur_tolerance":500,"log_level":2,"filter_func":[)"
                          R"({"func_name":"median","is_enable":true,"func_param":{"r":2}},{"func_name":"foo","x":1},)"
                          R"({"func_name":"bilateral","is_enable":true,"func_param":{"sigma_a":500,"sigma_d":1.9}},)"
                          R"({"func_name":"rmFlyPix"}]})",
                          false);
  EXPECT_EQ(ui().motion_blur->value(), 500);
  EXPECT_EQ(ui().log_level->value(), 2);
  EXPECT_EQ(ui().rMedianSpin->value(), 2);
  EXPECT_TRUE(ui().rMedianSpin->isEnabled());
  // The bilateral parameters show how values are fitted to their boxes: sigma_a 500 is cut to the
  // box maximum of 200, and sigma_d 1.9 is truncated to 1.
  EXPECT_EQ(ui().sigma_a->value(), 200);  // clamped to the box's range
  EXPECT_EQ(ui().sigma_d->value(), 1);    // truncated
  // No kalman entry: the switch is disabled and keeps its state, the value stays.
  EXPECT_FALSE(ui().checkBox_kalman->isEnabled());
  EXPECT_TRUE(ui().checkBox_kalman->isChecked());
  EXPECT_DOUBLE_EQ(ui().dbp_rest_diff->value(), 0.05);
  // An entry without "is_enable": enabled, unchecked, its parameters disabled.
  EXPECT_TRUE(ui().checkBox_flyBox->isEnabled());
  EXPECT_FALSE(ui().checkBox_flyBox->isChecked());
  EXPECT_FALSE(ui().rFlySpin->isEnabled());
  // The text was usable, so no dump file is written.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(camera->params_dir) + "err_filter.json"));
}

// Each case resets motion_blur to 1000 and clears the old dump first. Non-JSON text dumps, logs
// one line and changes nothing. An object without "filter_func" dumps silently but still reads
// motion_blur 500. A bare array is not dumped, yet motion_blur ends at 1. "{}" on type 5001 dumps
// silently, and motion_blur also ends at 1.
TEST_F(FilterForm, UnusableTextsAreDumped) {
  const QString dump = QString::fromStdString(camera->params_dir) + "err_filter.json";
  const struct {
    const char* text;
    int device_type;
    bool message;
    int motion_blur;
  } cases[] = {{"abc", 1003, true, 1000},
               {R"({"motion_blur_tolerance":500,"log_level":2})", 1003, false, 500},
               {R"([{"func_name":"median","is_enable":true,"func_param":{"r":2}}])", 1003, false, 1},
               {"{}", 5001, false, 1}};
  for (const auto& c : cases) {
    QFile::remove(dump);
    ui().motion_blur->setValue(1000);
    camera->device_info.device_type = c.device_type;
    const int lines = window.LogLines().size();
    window.ReadFilterConfig(c.text, false);
    // Only a text that starts with '[' is treated as the array case, which leaves no dump.
    const bool array = c.text[0] == '[';
    EXPECT_EQ(QFile::exists(dump), !array) << c.text;
    if (!array) {
      // The dump holds the rejected text byte for byte.
      EXPECT_EQ(folder.Read("params/CAM01/err_filter.json"), c.text);
    }
    EXPECT_EQ(window.LogLines().size() - lines, c.message ? 1 : 0) << c.text;
    EXPECT_EQ(ui().motion_blur->value(), c.motion_blur) << c.text;
  }
  // Across all cases, only the non-JSON text logged the filter-data warning.
  EXPECT_TRUE(window.LogLines().join("").contains("Incorrect filtered JSON data"));
}

}  // namespace
