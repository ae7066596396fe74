// The form as setupUi leaves it: objects, properties and places in their layouts, read back through
// the window's object tree (what the shell and the style sheets see), before the window is shown.
#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QProxyStyle>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

#include "form_inspect.h"

namespace {

using formtest::describe;
using formtest::Form;

// One property check. The row names an object to find by name in the window's tree and a key that
// describe reads: a Qt property, or a derived item such as cell, class, layout, margins, hspacing,
// vspacing, tabs or items. It also holds the expected text.
struct Row {
  // The object name that formtest::find looks up under the window. Layouts are included, since
  // rows such as gridLayout_img name them.
  const char* object;
  // The key passed to describe. Cell texts follow the layout kind: "row,column,rows x columns" in
  // a grid, a plain index in a box layout, and "row,Role" in a form layout.
  const char* key;
  // Expected text in UTF-8. Several rows hold Chinese captions, and the test compares them after
  // QString::fromUtf8.
  const char* expected;
};

// Builds a test name from object and key, for example "widget_img" with "font" gives
// "widget_img_font". Within one table, each (object, key) pair must appear only once, or gtest
// rejects the duplicate name.
std::string rowName(const testing::TestParamInfo<Row>& info) {
  std::string name = std::string(info.param.object) + "_" + info.param.key;
  // Keys and names may contain characters that test names cannot, and each becomes an underscore.
  // The cast to unsigned char keeps isalnum defined for bytes above 127.
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The rows only read the form: one form serves every row of a table.
class FormProperty : public testing::TestWithParam<Row> {
 protected:
  // One Form is built before the suite's first row and destroyed after its last. Sharing is only
  // sound because no row changes the form, and it avoids rebuilding the whole window for each of
  // several hundred rows.
  static void SetUpTestSuite() { form_ = std::make_unique<Form>(); }
  static void TearDownTestSuite() { form_.reset(); }
  // Owned through the unique_ptr. It is null outside the suite's set-up and tear-down window, so
  // it is only valid inside the suite's tests.
  static std::unique_ptr<Form> form_;
};
// The static member is declared inside the class and needs this one out-of-class definition.
std::unique_ptr<Form> FormProperty::form_;

TEST_P(FormProperty, HasItsValue) {
  const Row& row = GetParam();
  // find searches the window's object tree by name, which is the same lookup the shell and the
  // style sheets' "#name" selectors rely on.
  QObject* object = formtest::find(form_->window, row.object);
  // Stops the row before describe would be handed a null object, and names the missing object in
  // the failure.
  ASSERT_NE(object, nullptr) << row.object;
  // describe turns the key into comparable text. The expected UTF-8 is converted so that Chinese
  // texts compare as characters, not as bytes.
  EXPECT_EQ(describe(object, row.key), QString::fromUtf8(row.expected));
}

// Window, central area, fold-out strips and right dock.
const Row kFrame[] = {
    {"MainWindow", "class", "QMainWindow"},
    {"MainWindow", "size", "1251 x 872"},
    {"MainWindow", "mouseTracking", "true"},
    {"MainWindow", "windowTitle", "Scopeview_x86_64"},
    {"actionabout", "text", "about"},
    {"actioncalib", "text", "calib"},
    {"actionparam", "text", "param"},
    {"actionconfig", "text", "config"},
    {"centralwidget", "styleSheet", "#centralwidget{background-color:rgb(71,78,94);color:white;}"},
    {"verticalLayout_central", "margins", "0,0,0,0"},
    {"widget_img", "layout", "verticalLayout_central"},
    {"widget_img", "font", "Arial 8"},
    {"widget_img", "styleSheet",
     "QWidget{background-color:rgb(71,78,94);color:white;}#widget_img{border:0px solid blue;}"},
    {"gridLayout_img", "spacing", "0"},
    {"gridLayout_img", "margins", "0,0,0,6"},
    {"widget_cloud_ctrl", "cell", "0,0,1 x 1"},
    {"scrollArea", "cell", "1,0,1 x 1"},
    {"widget_nop2", "cell", "2,0,1 x 1"},
    {"horizontalLayout_cloud_ctrl", "spacing", "9"},
    {"horizontalLayout_cloud_ctrl", "margins", "9,3,9,3"},
    {"pushButton_cloud_f", "cell", "1"},
    {"pushButton_cloud_f", "text", "正面"},
    {"pushButton_cloud_b", "cell", "2"},
    {"pushButton_cloud_b", "text", "背面"},
    {"pushButton_cloud_l", "cell", "3"},
    {"pushButton_cloud_l", "text", "左侧面"},
    {"pushButton_cloud_r", "cell", "4"},
    {"pushButton_cloud_r", "text", "右侧面"},
    {"pushButton_cloud_o", "cell", "5"},
    {"pushButton_cloud_o", "text", "俯视面"},
    {"pushButton_cloud_u", "cell", "6"},
    {"pushButton_cloud_u", "text", "仰视面"},
    {"scrollArea", "class", "QScrollArea"},
    {"scrollArea", "font", "Arial 8"},
    {"scrollArea", "styleSheet", ""},
    {"scrollArea", "widgetResizable", "true"},
    {"scrollAreaWidgetContents", "styleSheet",
     "#scrollAreaWidgetContents{border-image:url(./res/backimg2.png);border:0px solid blue;}"},
    {"gridLayout_4", "class", "QGridLayout"},
    {"gridLayout_4", "spacing", "0"},
    {"gridLayout_4", "margins", "0,1,0,0"},
    {"widget_nop2", "styleSheet", "QWidget{border:0px solid blue;background-color:transparent;}"},
    {"gridLayout_nop2", "spacing", "3"},
    {"gridLayout_nop2", "margins", "6,3,6,3"},
    {"widget_ctrl_img_info", "cell", "0,0,1 x 1"},
    {"widget_ctrl_img_data", "cell", "0,1,1 x 1"},
    {"widget_ctrl_cam_avg", "cell", "0,2,1 x 1"},
    {"widget_ctrl_img_info", "sizePolicy", "Maximum x Preferred"},
    {"widget_ctrl_img_data", "sizePolicy", "Maximum x Preferred"},
    {"widget_ctrl_cam_avg", "sizePolicy", "Maximum x Preferred"},
    {"horizontalLayout_ctrl_img_info", "spacing", "0"},
    {"horizontalLayout_ctrl_img_info", "margins", "0,0,0,0"},
    {"toolButton_ctrl_img_info", "cell", "0"},
    {"toolButton_ctrl_img_info", "class", "QToolButton"},
    {"toolButton_ctrl_img_info", "text", ""},
    {"toolButton_ctrl_img_info", "minimumSize", "12 x 0"},
    {"toolButton_ctrl_img_info", "maximumSize", "12 x 16777215"},
    {"toolButton_ctrl_img_info", "styleSheet", "background-color: rgb(255, 255, 0);"},
    {"toolButton_ctrl_img_data", "maximumSize", "12 x 16777215"},
    {"toolButton_ctrl_img_data", "styleSheet", "background-color: rgb(255, 170, 0);"},
    {"toolButton_ctrl_cam_avg", "maximumSize", "12 x 16777215"},
    {"toolButton_ctrl_cam_avg", "styleSheet", "background-color: rgb(60, 208, 208);"},
    {"widget_dynamic_info", "cell", "1"},
    {"widget_dynamic_info", "maximumSize", "310 x 16777215"},
    {"widget_dynamic_info", "sizePolicy", "Preferred x Preferred"},
    {"widget_dynamic_info", "styleSheet",
     "#widget_dynamic_info{border:1px solid balck;border-radius:7px;background-color:transparent;}"},
    {"gridLayout_dynamic_info", "hspacing", "9"},
    {"gridLayout_dynamic_info", "vspacing", "3"},
    {"gridLayout_dynamic_info", "margins", "9,6,6,6"},
    {"label_temperature", "cell", "1,0,1 x 1"},
    {"label_temperature", "text", "Temperature: 32.3 ℃"},
    {"label_temperature", "maximumSize", "16777215 x 500"},
    {"label_depth_fps", "cell", "1,1,1 x 1"},
    {"label_depth_fps", "text", "Depth: 00"},
    {"label_amp_fps", "cell", "1,2,1 x 1"},
    {"label_amp_fps", "text", "Amp: 00"},
    {"label_rgb_fps", "cell", "1,3,1 x 1"},
    {"label_rgb_fps", "text", "Rgb: 00"},
    {"widget_img_data", "sizePolicy", "Preferred x Preferred"},
    {"widget_img_data", "styleSheet", "#widget_img_data{border:1px solid balck;border-radius:7px;}"},
    {"gridLayout_img_data", "hspacing", "6"},
    {"gridLayout_img_data", "vspacing", "3"},
    {"gridLayout_img_data", "margins", "6,6,6,6"},
    {"labl_rgb_cur_val", "cell", "0,0,1 x 1"},
    {"labl_rgb_cur_val", "text", "RGB: 0"},
    {"labl_d_cur_val", "cell", "0,1,1 x 1"},
    {"labl_d_cur_val", "text", "DEP: 0"},
    {"labl_a_cur_val", "cell", "0,2,1 x 1"},
    {"labl_a_cur_val", "text", "AMP: 0"},
    {"label_xyz_cur_val", "cell", "0,3,1 x 1"},
    {"label_xyz_cur_val", "text", " x: 0.1 y: 0.1 z: 0.1"},
    {"widget_cam_avg", "styleSheet", "#widget_cam_avg{border:1px solid balck;border-radius:7px;}"},
    {"gridLayout_cam_avg", "hspacing", "6"},
    {"gridLayout_cam_avg", "vspacing", "3"},
    {"gridLayout_cam_avg", "margins", "6,6,6,6"},
    {"label_cam_frame_info", "cell", "0,0,1 x 1"},
    {"label_cam_frame_info", "text", "Frame Count:"},
    // Right dock.
    {"dockWidget", "minimumSize", "286 x 393"},
    {"dockWidget", "mouseTracking", "true"},
    {"dockWidget", "features", "NoDockWidgetFeatures"},
    {"dockWidget", "allowedAreas", "RightDockWidgetArea"},
    {"dockWidget", "dockArea", "RightDockWidgetArea"},
    {"verticalLayout_dock", "spacing", "0"},
    {"verticalLayout_dock", "margins", "0,0,3,0"},
    {"widget_tool_main", "cell", "0"},
    {"tabWidget_tool", "cell", "1"},
    {"widget_param_info", "cell", "2"},
    {"widget_tool_main", "sizePolicy", "Preferred x Maximum"},
    {"horizontalLayout_tool_main", "spacing", "0"},
    {"horizontalLayout_tool_main", "margins", "0,0,5,0"},
    {"toolButton_set_dock_show_left", "cell", "0"},
    {"toolButton_set_dock_show_left", "minimumSize", "17 x 0"},
    {"toolButton_set_dock_show_left", "iconSize", "10 x 10"},
    {"toolButton_set_dock_show_left", "arrowType", "NoArrow"},
    {"toolButton_set_dock_show_left", "text", ""},
    {"toolButton_set_dock_show_left", "styleSheet",
     "QToolButton{border-image:url(./res/dock_hide_left.png);}QToolButton:hover{border:1px solid #05FDFF;}"},
    {"toolButton_set_dock_show", "cell", "1"},
    {"toolButton_set_dock_show", "iconSize", "10 x 10"},
    {"toolButton_set_dock_show", "arrowType", "NoArrow"},
    {"toolButton_set_dock_show", "text", ""},
    {"toolButton_set_dock_show", "styleSheet",
     "QToolButton{border-image:url(./res/dock_hide.png);}QToolButton:hover{border:1px solid #05FDFF;}"},
    {"toolButton_all_hide", "cell", "3"},
    {"toolButton_all_hide", "iconSize", "10 x 10"},
    {"toolButton_all_hide", "text", ""},
    {"toolButton_all_hide", "styleSheet",
     "QToolButton{border-image:url(./res/all_hide.png);}QToolButton:hover{border:1px solid #05FDFF;}"},
    {"toolButton_all_show", "cell", "4"},
    {"toolButton_all_show", "iconSize", "10 x 10"},
    {"toolButton_all_show", "text", ""},
    {"toolButton_all_show", "styleSheet",
     "QToolButton{border-image:url(./res/all_show.png);}QToolButton:hover{border:1px solid #05FDFF;}"},
    {"tabWidget_tool", "sizePolicy", "Preferred x Preferred"},
    {"tabWidget_tool", "cursor", "ArrowCursor"},
    {"tabWidget_tool", "mouseTracking", "true"},
    {"tabWidget_tool", "documentMode", "true"},
    {"tabWidget_tool", "movable", "true"},
    {"tabWidget_tool", "tabBarAutoHide", "true"},
    {"tabWidget_tool", "currentIndex", "1"},
    {"tabWidget_tool", "tabs", "tab_4=基础|tab=算法|tab_3=其他"},
    {"gridLayout_tab_4", "spacing", "0"},
    {"gridLayout_tab_4", "margins", "0,0,0,0"},
    {"scroll_param_widget", "cell", "0,0,1 x 1"},
    {"scroll_param_widget", "verticalScrollBarPolicy", "ScrollBarAlwaysOn"},
    {"scroll_param_widget", "horizontalScrollBarPolicy", "ScrollBarAsNeeded"},
    {"scroll_param_widget", "widgetResizable", "true"},
    {"verticalLayout_tab", "spacing", "0"},
    {"verticalLayout_tab", "margins", "0,0,0,0"},
    {"scrollArea_3", "layout", "verticalLayout_tab"},
    {"scrollArea_3", "widgetResizable", "true"},
    {"verticalLayout_tab_3", "spacing", "0"},
    {"verticalLayout_tab_3", "margins", "0,0,0,0"},
    {"scrollArea_5", "layout", "verticalLayout_tab_3"},
    {"scrollArea_5", "widgetResizable", "true"},
    {"widget_param_info", "sizePolicy", "Preferred x Maximum"},
    {"widget_param_info", "styleSheet",
     "#widget_param_info{background-color:#222222;color:#BEBEBE;border-bottom-left-radius: 8px;"
     "border-bottom-right-radius: 8px;}"},
    {"gridLayout_param_info", "margins", "16,12,16,28"},
    {"label_param_info", "cell", "0,0,1 x 1"},
    {"label_param_info", "minimumSize", "250 x 88"},
    {"label_param_info", "maximumSize", "250 x 88"},
    {"label_param_info", "styleSheet",
     "color:#BEBEBE;background-color:transparent;border-radius: 4px;border:1px solid #0c98dc;"},
    {"label_param_info", "scaledContents", "false"},
    {"label_param_info", "alignment", "AlignLeading|AlignTop"},
    {"label_param_info", "wordWrap", "true"},
    {"label_param_info", "textInteractionFlags", "TextSelectableByMouse|LinksAccessibleByMouse"},
    {"label_param_info", "text", "点击左侧说明显示相关说明"},
};
// Each frame row becomes its own test, named from the suite prefix Frame and rowName. One wrong
// value therefore fails alone and does not hide the others.
INSTANTIATE_TEST_SUITE_P(Frame, FormProperty, testing::ValuesIn(kFrame), rowName);

// Top and left docks.
const Row kDocks[] = {
    {"dockWidget_top", "features", "NoDockWidgetFeatures"},
    {"dockWidget_top", "mouseTracking", "true"},
    {"dockWidget_top", "dockArea", "TopDockWidgetArea"},
    {"verticalLayout_top", "spacing", "0"},
    {"verticalLayout_top", "margins", "0,0,0,0"},
    {"widget", "layout", "verticalLayout_top"},
    {"verticalLayout_top_rows", "spacing", "0"},
    {"verticalLayout_top_rows", "margins", "0,0,0,0"},
    {"widget_5", "cell", "0"},
    {"line_1", "cell", "1"},
    {"widget_2", "cell", "2"},
    {"horizontalLayout_top_row1", "spacing", "10"},
    {"horizontalLayout_top_row1", "margins", "10,8,20,8"},
    {"lab_nul_img", "cell", "0"},
    {"lab_nul_img", "class", "QLabel"},
    {"lab_nul_img", "text", ""},
    {"lab_nul_img", "minimumSize", "5 x 0"},
    {"lab_nul_img", "styleSheet", "border-image:url(./res/block.png)"},
    {"widget_14", "cell", "1"},
    {"horizontalLayout_page_buttons", "spacing", "10"},
    {"horizontalLayout_page_buttons", "margins", "0,0,0,0"},
    {"pushButton_tool_show", "cell", "0"},
    {"pushButton_tool_show", "text", "基础工具"},
    {"pushButton_alg", "cell", "1"},
    {"pushButton_alg", "text", "应用算法"},
    {"pushButton_other", "cell", "2"},
    {"pushButton_other", "text", "其他"},
    {"pushButton_language", "cell", "3"},
    {"pushButton_language", "text", "语言/Language"},
    {"qz_help", "cell", "5"},
    {"qz_help", "class", "QToolButton"},
    {"qz_help", "iconSize", "14 x 14"},
    {"qz_help", "minimumSize", "0 x 0"},
    {"qz_help", "text", ""},
    {"qz_help", "styleSheet",
     "QToolButton{border-image:url(./res/help.png);}QToolButton:hover{border-image:url(./res/help_over.png);}"},
    {"qz_min", "cell", "6"},
    {"qz_min", "iconSize", "14 x 14"},
    {"qz_min", "text", ""},
    {"qz_min", "styleSheet",
     "QToolButton{border-image:url(./res/min_size.png);}QToolButton:hover{border-image:url(./res/min_size_over.png);}"},
    {"qz_max", "cell", "7"},
    {"qz_max", "iconSize", "14 x 14"},
    {"qz_max", "text", ""},
    {"qz_max", "styleSheet",
     "QToolButton{border-image:url(./res/max_size.png);}QToolButton:hover{border-image:url(./res/max_size_over.png);}"},
    {"qz_close", "cell", "8"},
    {"qz_close", "iconSize", "14 x 14"},
    {"qz_close", "text", ""},
    {"qz_close", "styleSheet",
     "QToolButton{border-image:url(./res/close.png);}QToolButton:hover{border-image:url(./res/close_over.png);}"},
    {"line_1", "class", "QFrame"},
    {"line_1", "frameShape", "HLine"},
    {"line_1", "frameShadow", "Sunken"},
    {"line_1", "sizePolicy", "Preferred x Preferred"},
    {"line_1", "styleSheet", "border: 1px solid black;"},
    {"widget_2", "minimumSize", "0 x 25"},
    {"horizontalLayout_top_row2", "spacing", "0"},
    {"horizontalLayout_top_row2", "margins", "18,6,18,6"},
    {"label_21", "cell", "0"},
    {"label_21", "class", "QLabel"},
    {"label_21", "minimumSize", "5 x 0"},
    {"label_21", "text", ""},
    {"widget_img_ctrl", "cell", "1"},
    {"widget_img_ctrl", "styleSheet",
     "QToolButton{background-color:transparent;color:#FFFFFF;}QToolButton:hover{border:1px solid #05FDFF;}"},
    {"horizontalLayout_img_ctrl", "spacing", "0"},
    {"horizontalLayout_img_ctrl", "margins", "0,0,0,0"},
    {"btn_img_collection", "cell", "0"},
    {"btn_img_collection", "class", "QToolButton"},
    {"btn_img_collection", "text", " 启/停流"},
    {"btn_img_collection", "toolTip", "采集"},
    {"btn_img_collection", "iconSize", "16 x 16"},
    {"btn_img_collection", "toolButtonStyle", "ToolButtonTextBesideIcon"},
    {"btn_img_collection", "checkable", "false"},
    {"pushButton_collect_once", "cell", "1"},
    {"pushButton_collect_once", "class", "QPushButton"},
    {"pushButton_collect_once", "text", "单次采集"},
    {"btn_one_save", "cell", "2"},
    {"btn_one_save", "class", "QToolButton"},
    {"btn_one_save", "text", " 单张保存"},
    {"btn_one_save", "toolTip", "单张保存"},
    {"btn_one_save", "iconSize", "16 x 16"},
    {"btn_one_save", "toolButtonStyle", "ToolButtonTextBesideIcon"},
    {"checkDepthImg", "cell", "3"},
    {"checkDepthImg", "text", "深度图 "},
    {"checkDepthImg", "sizePolicy", "Fixed x Preferred"},
    {"checkDepthImg", "checked", "false"},
    {"checkAmpImg", "cell", "4"},
    {"checkAmpImg", "text", "强度图 "},
    {"checkAmpImg", "sizePolicy", "Fixed x Preferred"},
    {"checkAmpImg", "checked", "false"},
    {"checkRgb", "cell", "5"},
    {"checkRgb", "text", "RGB "},
    {"checkRgb", "sizePolicy", "Fixed x Preferred"},
    {"checkTofPoint", "cell", "6"},
    {"checkTofPoint", "text", "点云 "},
    {"checkTofPoint", "sizePolicy", "Fixed x Preferred"},
    {"checkTofPoint", "checkable", "true"},
    {"pushButton_switch_admin", "cell", "3"},
    {"pushButton_switch_admin", "text", ""},
    {"pushButton_switch_admin", "sizePolicy", "Maximum x Expanding"},
    {"pushButton_switch_admin", "mouseTracking", "true"},
    {"pushButton_switch_admin", "styleSheet", ""},
    // Left dock.
    {"dockWidget_left", "features", "NoDockWidgetFeatures"},
    {"dockWidget_left", "mouseTracking", "true"},
    {"dockWidget_left", "dockArea", "LeftDockWidgetArea"},
    {"dockWidgetContents_5", "sizePolicy", "Preferred x Preferred"},
    {"gridLayout_left", "spacing", "0"},
    {"gridLayout_left", "margins", "0,0,0,0"},
    {"logo_label", "cell", "1,0,1 x 1"},
    {"logo_label", "text", ""},
    {"logo_label", "sizePolicy", "Preferred x Preferred"},
    {"logo_label", "minimumSize", "0 x 70"},
    {"logo_label", "cursor", "SizeAllCursor"},
    {"logo_label", "mouseTracking", "true"},
    {"logo_label", "styleSheet",
     "QLabel{border-image:url(./res/LOGO.png) 4 4 4 4 stretch stretch;background-color:rgb(0,0,0)}"},
    {"line_2", "cell", "2,0,1 x 1"},
    {"line_2", "class", "QFrame"},
    {"line_2", "frameShape", "HLine"},
    {"line_2", "frameShadow", "Sunken"},
    {"line_2", "minimumSize", "0 x 2"},
    {"line_2", "maximumSize", "16777215 x 2"},
    {"line_2", "styleSheet", "border: 1px solid #0c98dc;background-color:#0c98dc"},
    {"widget_base", "cell", "3,0,1 x 1"},
    {"widget_base", "minimumSize", "260 x 0"},
    {"widget_base", "mouseTracking", "true"},
    {"gridLayout_base", "spacing", "0"},
    {"gridLayout_base", "margins", "0,0,0,0"},
    {"widget_10", "cell", "3,0,1 x 1"},
    {"widget_6", "cell", "4,0,1 x 1"},
    {"widget_9", "cell", "5,0,1 x 1"},
    {"verticalLayout_camera_list", "spacing", "0"},
    {"verticalLayout_camera_list", "margins", "0,0,0,0"},
    {"widget_3", "cell", "0"},
    {"widget_3", "minimumSize", "0 x 30"},
    {"widget_3", "font", "Arial 8"},
    {"horizontalLayout_camera_list_bar", "spacing", "6"},
    {"horizontalLayout_camera_list_bar", "margins", "10,0,12,0"},
    {"label_camera_list", "cell", "0"},
    {"label_camera_list", "text", "设备列表"},
    {"label_camera_list", "styleSheet", "color:white;background-color:transparent;"},
    {"label_camera_list", "mouseTracking", "true"},
    {"btn_refresh", "cell", "1"},
    {"btn_refresh", "class", "QToolButton"},
    {"btn_refresh", "font", "Arial 8"},
    {"btn_refresh", "iconSize", "14 x 14"},
    {"show_device_list", "cell", "3"},
    {"show_device_list", "class", "QToolButton"},
    {"show_device_list", "iconSize", "14 x 14"},
    {"show_device_list", "text", ""},
    {"tree_camera", "cell", "1"},
    {"tree_camera", "sizePolicy", "Expanding x Expanding"},
    {"tree_camera", "viewportCursor", "ArrowCursor"},
    {"tree_camera", "mouseTracking", "true"},
    {"tree_camera", "contextMenuPolicy", "CustomContextMenu"},
    {"tree_camera", "styleSheet",
     "QTreeWidget{background-color:transparent;outline:0px;}QTreeWidget::item{background-color:transparent;"
     "color:#D2D2D2;height:20}QTreeWidget::item:hover{color:white;}QTreeWidget::item:selected{color:#05FDFF;}"},
    {"tree_camera", "verticalScrollBarPolicy", "ScrollBarAlwaysOff"},
    {"tree_camera", "horizontalScrollBarPolicy", "ScrollBarAlwaysOff"},
    {"tree_camera", "columnCount", "2"},
    {"tree_camera", "header", "1|2"},
    {"tree_camera", "headerView", "hidden, cascading false, minimum 10, default 150"},
    {"tree_camera", "topLevelItemCount", "0"},
    {"verticalLayout_message", "spacing", "0"},
    {"verticalLayout_message", "margins", "0,0,0,0"},
    {"widget_message", "cell", "1"},
    {"widget_message", "minimumSize", "0 x 30"},
    {"horizontalLayout_message_bar", "spacing", "0"},
    {"horizontalLayout_message_bar", "margins", "10,0,12,0"},
    {"label", "cell", "0"},
    {"label", "text", "当前信息"},
    {"label", "mouseTracking", "true"},
    {"show_message_info", "cell", "1"},
    {"show_message_info", "iconSize", "14 x 14"},
    {"show_message_info", "text", ""},
    {"scrollArea_2", "cell", "2"},
    {"scrollArea_2", "minimumSize", "250 x 220"},
    {"scrollArea_2", "maximumSize", "250 x 220"},
    {"scrollArea_2", "mouseTracking", "true"},
    {"scrollArea_2", "frameShape", "HLine"},
    {"scrollArea_2", "verticalScrollBarPolicy", "ScrollBarAlwaysOff"},
    {"scrollArea_2", "horizontalScrollBarPolicy", "ScrollBarAsNeeded"},
    {"scrollArea_2", "sizeAdjustPolicy", "AdjustToContents"},
    {"scrollArea_2", "widgetResizable", "true"},
    {"verticalLayout_message_text", "spacing", "0"},
    {"verticalLayout_message_text", "margins", "4,0,0,0"},
    {"info_listWidget", "class", "QLabel"},
    {"info_listWidget", "layout", "verticalLayout_message_text"},
    {"info_listWidget", "cursor", "ArrowCursor"},
    {"info_listWidget", "alignment", "AlignLeading|AlignTop"},
    {"info_listWidget", "textInteractionFlags", "TextSelectableByMouse|LinksAccessibleByMouse"},
    {"info_listWidget", "text", ""},
    {"widget_9", "sizePolicy", "Minimum x Minimum"},
    {"widget_9", "minimumSize", "0 x 250"},
    {"widget_9", "maximumSize", "16777215 x 250"},
    {"verticalLayout_dev_info", "spacing", "0"},
    {"verticalLayout_dev_info", "margins", "0,0,0,0"},
    {"widget_8", "cell", "0"},
    {"widget_8", "minimumSize", "0 x 30"},
    {"horizontalLayout_dev_info_bar", "spacing", "0"},
    {"horizontalLayout_dev_info_bar", "margins", "10,0,12,0"},
    {"label_27", "cell", "0"},
    {"label_27", "text", "设备信息"},
    {"toolButton_dev_info", "cell", "1"},
    {"toolButton_dev_info", "iconSize", "14 x 14"},
    {"toolButton_dev_info", "text", ""},
    {"tree_camera_prop", "cell", "1"},
    {"tree_camera_prop", "sizePolicy", "Maximum x Preferred"},
    {"tree_camera_prop", "minimumSize", "0 x 220"},
    {"tree_camera_prop", "viewportCursor", "ArrowCursor"},
    {"tree_camera_prop", "mouseTracking", "true"},
    {"tree_camera_prop", "contextMenuPolicy", "CustomContextMenu"},
    {"tree_camera_prop", "styleSheet",
     "QTreeWidget{background-color:rgb(27,29,33)}QTreeWidget::item{color:white;margin:3pxs;}"},
    {"tree_camera_prop", "verticalScrollBarPolicy", "ScrollBarAlwaysOff"},
    {"tree_camera_prop", "horizontalScrollBarPolicy", "ScrollBarAlwaysOff"},
    {"tree_camera_prop", "columnCount", "2"},
    {"tree_camera_prop", "header", "1|2"},
    {"tree_camera_prop", "headerView", "hidden, cascading false, minimum 10, default 25"},
};
// The dock rows run as their own suite on their own shared form.
INSTANTIATE_TEST_SUITE_P(Docks, FormProperty, testing::ValuesIn(kDocks), rowName);

// Tool page "其他".
const Row kPageOther[] = {
    {"tab_3", "mouseTracking", "true"},
    {"scrollArea_5", "mouseTracking", "true"},
    {"scrollAreaWidgetContents_6", "mouseTracking", "true"},
    {"gridLayout_23", "hspacing", "0"},
    {"gridLayout_23", "vspacing", "14"},
    {"gridLayout_23", "margins", "0,0,0,0"},
    {"label_70", "cell", "0,0,1 x 2"},
    {"label_70", "text", " 点云相关"},
    {"label_70", "minimumSize", "0 x 30"},
    {"label_70", "styleSheet", ""},
    {"widget_7", "cell", "1,0,1 x 2"},
    {"label_76", "cell", "3,0,1 x 2"},
    {"label_76", "text", " 网络相关"},
    {"label_76", "minimumSize", "0 x 30"},
    {"label_76", "styleSheet", ""},
    {"widget_13", "cell", "4,0,1 x 2"},
    {"label_174", "cell", "5,0,1 x 2"},
    {"label_174", "text", " SDK全局配置"},
    {"label_174", "minimumSize", "0 x 30"},
    {"label_174", "styleSheet", ""},
    {"widget_sdk_conf", "cell", "6,0,1 x 2"},
    {"widget_admin_other", "cell", "8,0,1 x 2"},
    {"widget_admin_other", "styleSheet", "#widget_admin_other{border: 1px solid #ff2424;border-radius: 4px;}"},
    {"gridLayout_widget_7", "hspacing", "7"},
    {"gridLayout_widget_7", "vspacing", "10"},
    {"gridLayout_widget_7", "margins", "18,0,6,6"},
    {"pushButton_load_cloud", "cell", "2,0,1 x 2"},
    {"pushButton_load_cloud", "text", "加载本地点云"},
    {"gridLayout_widget_13", "hspacing", "7"},
    {"gridLayout_widget_13", "vspacing", "10"},
    {"gridLayout_widget_13", "margins", "18,0,6,6"},
    {"pushButton_ip_config", "cell", "0,0,1 x 1"},
    {"pushButton_ip_config", "text", "IP配置工具"},
    {"pushButton_wireshark", "cell", "1,0,1 x 1"},
    {"pushButton_wireshark", "text", "抓包工具"},
    {"pushButton_netcfg", "cell", "2,0,1 x 1"},
    {"pushButton_netcfg", "text", "网卡配置工具"},
    {"pushButton_protocol", "cell", "3,0,1 x 1"},
    {"pushButton_protocol", "text", "通讯工具"},
    {"gridLayout_sdk_conf", "hspacing", "7"},
    {"gridLayout_sdk_conf", "vspacing", "10"},
    {"gridLayout_sdk_conf", "margins", "18,0,6,6"},
    {"label_169", "cell", "0,0,1 x 1"},
    {"label_169", "text", "GPU 使能"},
    {"label_169", "alignment", "AlignLeading|AlignVCenter"},
    {"checkBox_gpu_enable", "cell", "0,1,1 x 1"},
    {"checkBox_gpu_enable", "class", "QCheckBox"},
    {"checkBox_gpu_enable", "text", ""},
    {"checkBox_gpu_enable", "focusPolicy", "ClickFocus"},
    {"checkBox_gpu_enable", "checked", "false"},
    {"label_114", "cell", "1,0,1 x 1"},
    {"label_114", "text", "SDK日志等级"},
    {"label_114", "alignment", "AlignLeading|AlignVCenter"},
    {"comboBox_sdk_log", "cell", "1,1,1 x 1"},
    {"comboBox_sdk_log", "items", "详细|警告|错误"},
    {"comboBox_sdk_log", "currentIndex", "0"},
    {"comboBox_sdk_log", "focusPolicy", "ClickFocus"},
    {"gridLayout_admin_other", "hspacing", "7"},
    {"gridLayout_admin_other", "vspacing", "10"},
    {"gridLayout_admin_other", "margins", "18,6,6,6"},
    {"pushButton_export_log", "cell", "2,0,1 x 2"},
    {"pushButton_export_log", "text", "导出相机日志"},
};
// The rows of page "其他" run as their own suite.
INSTANTIATE_TEST_SUITE_P(PageOther, FormProperty, testing::ValuesIn(kPageOther), rowName);

// Tool page "算法" (from here to the end of the page's block).
const Row kPageAlgorithm[] = {
    // Page frame.
    {"scrollArea_3", "mouseTracking", "true"},
    {"scrollAreaWidgetContents_4", "mouseTracking", "true"},
    {"scrollAreaWidgetContents_4", "styleSheet", ""},
    {"gridLayout_alg_page", "hspacing", "0"},
    {"gridLayout_alg_page", "vspacing", "14"},
    {"gridLayout_alg_page", "margins", "0,0,0,0"},
    {"widget_alg_base", "cell", "0,0,1 x 2"},
    {"widget_obstalce", "cell", "3,0,1 x 2"},
    {"widget_pallet", "cell", "4,0,1 x 2"},
    {"widget_vision", "cell", "5,0,1 x 2"},
    // Base group.
    {"widget_alg_base", "enabled", "true"},
    {"widget_alg_base", "minimumSize", "0 x 0"},
    {"widget_alg_base", "styleSheet", ""},
    {"gridLayout_alg_base", "hspacing", "7"},
    {"gridLayout_alg_base", "vspacing", "7"},
    {"gridLayout_alg_base", "margins", "0,0,0,0"},
    {"label_work_mode", "cell", "0,0,1 x 1"},
    {"label_work_mode", "text", " 工作模式"},
    {"label_work_mode", "sizePolicy", "Preferred x Preferred"},
    {"label_work_mode", "alignment", "AlignLeading|AlignVCenter"},
    {"cmbWorkMode", "cell", "0,1,1 x 1"},
    {"cmbWorkMode", "items", "断开时关闭|常开"},
    {"cmbWorkMode", "currentIndex", "0"},
    {"cmbWorkMode", "sizePolicy", "Preferred x Preferred"},
    {"cmbWorkMode", "focusPolicy", "ClickFocus"},
    {"label_inside_app", "cell", "1,0,1 x 1"},
    {"label_inside_app", "text", " 应用算法"},
    {"label_inside_app", "alignment", "AlignLeading|AlignVCenter"},
    {"cmbInsideApp", "cell", "1,1,1 x 1"},
    {"cmbInsideApp", "items", "关闭|避障算法|托盘定位|视觉定位|避障算法2.0"},
    {"cmbInsideApp", "currentIndex", "0"},
    {"cmbInsideApp", "sizePolicy", "Preferred x Preferred"},
    {"cmbInsideApp", "focusPolicy", "ClickFocus"},
    {"label_59", "cell", "2,0,1 x 1"},
    {"label_59", "text", " 算法版本"},
    {"label_alg_ver", "cell", "2,1,1 x 1"},
    {"label_alg_ver", "text", "未开启"},
    // Obstacle group: frame, vehicle, zone index, pose, calibration, zone shape.
    {"verticalLayout_obstalce", "spacing", "0"},
    {"verticalLayout_obstalce", "margins", "0,0,0,0"},
    {"label_24", "cell", "0"},
    {"label_24", "text", "避障设置"},
    {"label_24", "minimumSize", "0 x 30"},
    {"widget_waican", "cell", "1"},
    {"widget_bizhang", "cell", "1,0,1 x 1"},
    {"widget_bizhang", "layoutDirection", "LeftToRight"},
    {"label_171", "cell", "0,0,1 x 1"},
    {"label_171", "text", " 显示车体"},
    {"checkBox_show_agv", "cell", "0,2,1 x 1"},
    {"checkBox_show_agv", "text", ""},
    {"checkBox_show_agv", "checked", "true"},
    {"label_33", "cell", "1,0,1 x 1"},
    {"label_33", "text", "避障索引"},
    {"spinBox_obs_index", "cell", "1,2,1 x 1"},
    {"spinBox_obs_index", "minimum", "0"},
    {"spinBox_obs_index", "maximum", "19"},
    {"spinBox_obs_index", "singleStep", "1"},
    {"spinBox_obs_index", "value", "0"},
    {"spinBox_obs_index", "minimumSize", "0 x 25"},
    {"spinBox_obs_index", "focusPolicy", "ClickFocus"},
    {"labelCIP_9", "cell", "2,0,1 x 2"},
    {"labelCIP_9", "text", "相机角度Roll"},
    {"labelCIP_9", "alignment", "AlignLeading|AlignVCenter"},
    {"le_camera_roll", "cell", "2,2,1 x 1"},
    {"le_camera_roll", "text", "0"},
    {"le_camera_roll", "sizePolicy", "Expanding x Fixed"},
    {"le_camera_roll", "focusPolicy", "ClickFocus"},
    {"labelCIP_8", "cell", "3,0,1 x 2"},
    {"labelCIP_8", "text", "相机角度Pitch"},
    {"le_camera_pitch", "cell", "3,2,1 x 1"},
    {"le_camera_pitch", "text", "0"},
    {"le_camera_pitch", "sizePolicy", "Preferred x Fixed"},
    {"labelCIP_11", "cell", "4,0,1 x 2"},
    {"labelCIP_11", "text", "相机角度Yaw"},
    {"le_camera_yaw", "cell", "4,2,1 x 1"},
    {"le_camera_yaw", "text", "0"},
    {"labelCIP_12", "cell", "5,0,1 x 2"},
    {"labelCIP_12", "text", "相机位置(距离x)"},
    {"le_camera_x", "cell", "5,2,1 x 1"},
    {"le_camera_x", "text", "0"},
    {"labelCIP_13", "cell", "6,0,1 x 2"},
    {"labelCIP_13", "text", "相机位置(宽度y)"},
    {"le_camera_y", "cell", "6,2,1 x 1"},
    {"le_camera_y", "text", "0"},
    {"labelCIP_14", "cell", "7,0,1 x 2"},
    {"labelCIP_14", "text", "相机位置(高度z)"},
    {"labelCIP_14", "alignment", "AlignLeading|AlignVCenter"},
    {"le_camera_z", "cell", "7,2,1 x 1"},
    {"le_camera_z", "text", "0"},
    {"le_camera_z", "sizePolicy", "Expanding x Fixed"},
    {"le_camera_z", "focusPolicy", "ClickFocus"},
    {"label_201", "cell", "8,0,1 x 1"},
    {"label_201", "text", "外参标定"},
    {"pushButton_obs_calib", "cell", "8,2,1 x 1"},
    {"pushButton_obs_calib", "text", "执行"},
    {"label_182", "cell", "9,0,1 x 2"},
    {"label_182", "text", "避障区域类型"},
    {"comboBox_obs_area_type", "cell", "9,2,1 x 1"},
    {"comboBox_obs_area_type", "items", "方形|扇形"},
    {"comboBox_obs_area_type", "currentIndex", "0"},
    {"comboBox_obs_area_type", "focusPolicy", "ClickFocus"},
    // Square zones.
    {"widget_obs_box", "cell", "11,0,1 x 3"},
    {"widget_obs_box", "styleSheet", "#widget_obs_box{border: 1px solid #0c98dc;border-radius: 4px;}"},
    {"gridLayout_obs_box", "spacing", "7"},
    {"gridLayout_obs_box", "margins", "5,5,5,5"},
    {"labelCIP_2", "cell", "0,0,1 x 1"},
    {"labelCIP_2", "text", "预警距离(x远)"},
    {"labelCIP_2", "alignment", "AlignLeading|AlignVCenter"},
    {"edt_ob_x2", "cell", "0,1,1 x 1"},
    {"edt_ob_x2", "text", "1500"},
    {"edt_ob_x2", "enabled", "true"},
    {"edt_ob_x2", "focusPolicy", "ClickFocus"},
    {"labelCIP_5", "text", "报警距离(x中)"},
    {"edt_ob_x1", "cell", "1,1,1 x 1"},
    {"edt_ob_x1", "text", "1000"},
    {"edt_ob_x1", "sizePolicy", "Expanding x Fixed"},
    {"labelCIP_10", "text", "屏蔽距离(x近)"},
    {"edt_ob_x0", "cell", "2,1,1 x 1"},
    {"edt_ob_x0", "text", "500"},
    {"edt_ob_x0", "sizePolicy", "Preferred x Fixed"},
    {"labelCIP_3", "cell", "4,0,1 x 1"},
    {"labelCIP_3", "text", "避障范围左(y左)"},
    {"edt_ob_y1", "cell", "4,1,1 x 1"},
    {"edt_ob_y1", "text", "-500"},
    {"labelCIP_6", "text", "避障范围右(y右)"},
    {"edt_ob_y2", "cell", "5,1,1 x 1"},
    {"edt_ob_y2", "text", "500"},
    {"labelCIP_4", "text", "避障高度上(z下)"},
    {"edt_ob_z1", "cell", "6,1,1 x 1"},
    {"edt_ob_z1", "text", "-500"},
    {"labelCIP_7", "cell", "7,0,1 x 1"},
    {"labelCIP_7", "text", "避障高度上(z上)"},
    {"edt_ob_z2", "cell", "7,1,1 x 1"},
    {"edt_ob_z2", "text", "500"},
    {"edt_ob_z2", "sizePolicy", "Expanding x Fixed"},
    {"edt_ob_z2", "focusPolicy", "ClickFocus"},
    // Sector zones.
    {"widget_obs_sector", "cell", "13,0,2 x 3"},
    {"widget_obs_sector", "styleSheet", "#widget_obs_sector{border: 1px solid #0c98dc;border-radius: 4px;}"},
    {"gridLayout_obs_sector", "spacing", "7"},
    {"gridLayout_obs_sector", "margins", "5,5,5,5"},
    {"label_183", "cell", "0,0,1 x 1"},
    {"label_183", "text", "预警半径"},
    {"doubleSpinBox_obs_sector_war_r", "cell", "0,1,1 x 1"},
    {"doubleSpinBox_obs_sector_war_r", "minimum", "0"},
    {"doubleSpinBox_obs_sector_war_r", "maximum", "999999999"},
    {"doubleSpinBox_obs_sector_war_r", "singleStep", "10"},
    {"doubleSpinBox_obs_sector_war_r", "value", "2000"},
    {"doubleSpinBox_obs_sector_war_r", "decimals", "2"},
    {"doubleSpinBox_obs_sector_war_r", "minimumSize", "0 x 25"},
    {"doubleSpinBox_obs_sector_war_r", "focusPolicy", "ClickFocus"},
    {"label_184", "text", "预警左角度"},
    {"doubleSpinBox_obs_sector_war_l_a", "cell", "1,1,1 x 1"},
    {"doubleSpinBox_obs_sector_war_l_a", "minimum", "0"},
    {"doubleSpinBox_obs_sector_war_l_a", "maximum", "180"},
    {"doubleSpinBox_obs_sector_war_l_a", "singleStep", "1"},
    {"doubleSpinBox_obs_sector_war_l_a", "value", "30"},
    {"label_185", "text", "预警右角度"},
    {"doubleSpinBox_obs_sector_war_r_a", "maximum", "180"},
    {"doubleSpinBox_obs_sector_war_r_a", "value", "30"},
    {"label_186", "text", "预警最小Z"},
    {"doubleSpinBox_obs_sector_war_minz", "cell", "3,1,1 x 1"},
    {"doubleSpinBox_obs_sector_war_minz", "minimum", "-999999999"},
    {"doubleSpinBox_obs_sector_war_minz", "maximum", "999999999"},
    {"doubleSpinBox_obs_sector_war_minz", "singleStep", "10"},
    {"doubleSpinBox_obs_sector_war_minz", "value", "0"},
    {"label_187", "text", "预警最大Z"},
    {"doubleSpinBox_obs_sector_war_maxz", "value", "1000"},
    {"label_188", "text", "预警中心X"},
    {"doubleSpinBox_obs_sector_war_cx", "minimum", "-999999999"},
    {"doubleSpinBox_obs_sector_war_cx", "value", "0"},
    {"label_189", "cell", "6,0,1 x 1"},
    {"label_189", "text", "预警中心Y"},
    {"doubleSpinBox_obs_sector_war_cy", "cell", "6,1,1 x 1"},
    {"line", "cell", "7,0,1 x 2"},
    {"line", "class", "QFrame"},
    {"line", "frameShape", "HLine"},
    {"line", "frameShadow", "Sunken"},
    {"line", "lineWidth", "1"},
    {"line", "styleSheet", "background-color: #0c98dc;"},
    {"label_190", "cell", "8,0,1 x 1"},
    {"label_190", "text", "报警半径"},
    {"doubleSpinBox_obs_sector_dan_r", "cell", "8,1,1 x 1"},
    {"doubleSpinBox_obs_sector_dan_r", "maximum", "999999999"},
    {"doubleSpinBox_obs_sector_dan_r", "value", "1000"},
    {"label_191", "text", "报警左角度"},
    {"doubleSpinBox_obs_sector_dan_l_a", "maximum", "180"},
    {"doubleSpinBox_obs_sector_dan_l_a", "value", "30"},
    {"label_192", "text", "报警右角度"},
    {"doubleSpinBox_obs_sector_dan_r_a", "singleStep", "1"},
    {"doubleSpinBox_obs_sector_dan_r_a", "value", "30"},
    {"label_193", "text", "报警最小Z"},
    {"doubleSpinBox_obs_sector_dan_minz", "minimum", "-999999999"},
    {"label_194", "cell", "12,0,1 x 1"},
    {"label_194", "text", "报警最大Z"},
    {"doubleSpinBox_obs_sector_dan_maxz", "value", "1000"},
    {"label_195", "cell", "14,0,1 x 1"},
    {"label_195", "text", "报警中心X"},
    {"doubleSpinBox_obs_sector_dan_cx", "cell", "14,1,1 x 1"},
    {"label_196", "text", "报警中心Y"},
    {"doubleSpinBox_obs_sector_dan_cy", "cell", "15,1,1 x 1"},
    {"doubleSpinBox_obs_sector_dan_cy", "maximum", "999999999"},
    {"doubleSpinBox_obs_sector_dan_cy", "minimumSize", "0 x 25"},
    {"doubleSpinBox_obs_sector_dan_cy", "focusPolicy", "ClickFocus"},
    {"line_3", "cell", "16,0,1 x 2"},
    {"line_3", "frameShape", "HLine"},
    {"line_3", "frameShadow", "Sunken"},
    {"line_3", "styleSheet", "background-color: #ff2424;"},
    {"label_205", "cell", "17,0,1 x 1"},
    {"label_205", "text", "R5扇形计算精度"},
    {"doubleSpinBox_obs_sector_accuracy", "cell", "17,1,1 x 1"},
    {"doubleSpinBox_obs_sector_accuracy", "minimum", "0.05"},
    {"doubleSpinBox_obs_sector_accuracy", "maximum", "1"},
    {"doubleSpinBox_obs_sector_accuracy", "singleStep", "0.1"},
    {"doubleSpinBox_obs_sector_accuracy", "value", "1"},
    {"doubleSpinBox_obs_sector_accuracy", "decimals", "2"},
    {"doubleSpinBox_obs_sector_accuracy", "minimumSize", "0 x 0"},
    {"doubleSpinBox_obs_sector_accuracy", "focusPolicy", "WheelFocus"},
    // Free square zones.
    {"tabWidget_obs_box_2", "cell", "16,0,1 x 3"},
    {"tabWidget_obs_box_2", "autoFillBackground", "false"},
    {"tabWidget_obs_box_2", "styleSheet", "background-color:rgb(34, 34, 34)"},
    {"tabWidget_obs_box_2", "currentIndex", "0"},
    {"tabWidget_obs_box_2", "tabs", "tabWidget_obs_danger=急停区|tabWidget_obs_warning=减速区|tabWidget_obs_alert=预警区"},
    {"formLayout_obs_danger", "hspacing", "6"},
    {"formLayout_obs_danger", "vspacing", "6"},
    {"formLayout_obs_danger", "margins", "9,9,9,9"},
    {"label0xmin", "cell", "0,LabelRole"},
    {"label0xmin", "text", "Xmin"},
    {"label0xmin", "alignment", "AlignLeading|AlignVCenter"},
    {"edt_ob0_xmin", "cell", "0,FieldRole"},
    {"edt_ob0_xmin", "text", "0"},
    {"edt_ob0_xmin", "enabled", "true"},
    {"edt_ob0_xmin", "focusPolicy", "ClickFocus"},
    {"label0xmax", "text", "Xmax"},
    {"edt_ob0_xmax", "cell", "1,FieldRole"},
    {"edt_ob0_xmax", "text", "1000"},
    {"edt_ob0_xmax", "sizePolicy", "Expanding x Fixed"},
    {"label0ymin", "text", "Ymin"},
    {"edt_ob0_ymin", "text", "-500"},
    {"edt_ob0_ymin", "sizePolicy", "Preferred x Fixed"},
    {"label0ymax", "text", "Ymax"},
    {"edt_ob0_ymax", "text", "500"},
    {"label0zmin", "text", "Zmin"},
    {"edt_ob0_zmin", "text", "-500"},
    {"label0zmax", "cell", "5,LabelRole"},
    {"label0zmax", "text", "Zmax"},
    {"edt_ob0_zmax", "cell", "5,FieldRole"},
    {"edt_ob0_zmax", "text", "500"},
    {"label1xmin", "text", "Xmin"},
    {"edt_ob1_xmin", "cell", "0,FieldRole"},
    {"edt_ob1_xmin", "text", "1000"},
    {"edt_ob1_xmax", "text", "2000"},
    {"edt_ob1_xmax", "sizePolicy", "Expanding x Fixed"},
    {"edt_ob1_ymin", "text", "-1000"},
    {"edt_ob1_ymin", "sizePolicy", "Preferred x Fixed"},
    {"edt_ob1_ymax", "text", "1000"},
    {"edt_ob1_zmin", "text", "-500"},
    {"label1zmax", "text", "Zmax"},
    {"edt_ob1_zmax", "cell", "5,FieldRole"},
    {"edt_ob1_zmax", "text", "500"},
    {"edt_ob1_zmax", "focusPolicy", "ClickFocus"},
    {"label0xmin_2", "text", "Xmin"},
    {"edt_ob2_xmin", "text", "2000"},
    {"edt_ob2_xmax", "text", "3000"},
    {"edt_ob2_xmax", "sizePolicy", "Expanding x Fixed"},
    {"label0ymin_2", "cell", "2,LabelRole"},
    {"label0ymin_2", "text", "Ymin"},
    {"edt_ob2_ymin", "cell", "2,FieldRole"},
    {"edt_ob2_ymin", "text", "-1500"},
    {"edt_ob2_ymax", "text", "1500"},
    {"edt_ob2_zmin", "text", "-500"},
    {"label0zmax_2", "text", "Zmax"},
    {"edt_ob2_zmax", "text", "500"},
    {"edt_ob2_zmax", "enabled", "true"},
    {"edt_ob2_zmax", "focusPolicy", "ClickFocus"},
    // Hole detection.
    {"widget_15", "cell", "20,0,1 x 3"},
    {"widget_15", "styleSheet", "#widget_15{border: 1px solid #0c98dc;border-radius: 4px;}"},
    {"label_223", "cell", "0,0,1 x 1"},
    {"label_223", "text", "地面空洞检测："},
    {"hole_checkBox", "cell", "0,1,1 x 1"},
    {"hole_checkBox", "text", ""},
    {"hole_checkBox", "checked", "false"},
    {"label_224", "text", "远端距离："},
    {"hole_doubleSpinBox_FarD", "cell", "1,1,1 x 1"},
    {"hole_doubleSpinBox_FarD", "minimum", "-9999999"},
    {"hole_doubleSpinBox_FarD", "maximum", "9999999"},
    {"hole_doubleSpinBox_FarD", "singleStep", "1"},
    {"hole_doubleSpinBox_FarD", "decimals", "2"},
    {"hole_doubleSpinBox_FarD", "value", "850"},
    {"hole_doubleSpinBox_FarD", "minimumSize", "0 x 0"},
    {"hole_doubleSpinBox_FarD", "focusPolicy", "WheelFocus"},
    {"label_225", "text", "近端距离"},
    {"hole_doubleSpinBox_NeaD", "cell", "2,1,1 x 1"},
    {"hole_doubleSpinBox_NeaD", "minimum", "-9999999"},
    {"hole_doubleSpinBox_NeaD", "maximum", "9999999"},
    {"hole_doubleSpinBox_NeaD", "value", "200"},
    {"label_226", "text", "半宽度："},
    {"hole_doubleSpinBox_HafD", "cell", "3,1,1 x 1"},
    {"hole_doubleSpinBox_HafD", "minimum", "0"},
    {"hole_doubleSpinBox_HafD", "maximum", "999999"},
    {"hole_doubleSpinBox_HafD", "value", "600"},
    {"label_228", "text", "分辨率："},
    {"hole_doubleSpinBox_Res", "cell", "4,1,1 x 1"},
    {"hole_doubleSpinBox_Res", "minimum", "0"},
    {"hole_doubleSpinBox_Res", "maximum", "9999999"},
    {"hole_doubleSpinBox_Res", "value", "50"},
    {"label_229", "text", "半厚度："},
    {"hole_doubleSpinBox_HalTh", "cell", "5,1,1 x 1"},
    {"hole_doubleSpinBox_HalTh", "minimum", "0"},
    {"hole_doubleSpinBox_HalTh", "maximum", "9999999"},
    {"hole_doubleSpinBox_HalTh", "value", "50"},
    {"label_227", "cell", "6,0,1 x 1"},
    {"label_227", "text", "最小点阈值："},
    {"hole_doubleSpinBox_MinTh", "cell", "6,1,1 x 1"},
    {"hole_doubleSpinBox_MinTh", "minimum", "0"},
    {"hole_doubleSpinBox_MinTh", "maximum", "9999999"},
    {"hole_doubleSpinBox_MinTh", "singleStep", "1"},
    {"hole_doubleSpinBox_MinTh", "decimals", "2"},
    {"hole_doubleSpinBox_MinTh", "value", "10"},
    {"hole_doubleSpinBox_MinTh", "focusPolicy", "WheelFocus"},
    // Semantics.
    {"label_127", "cell", "21,0,1 x 1"},
    {"label_127", "text", "语义开关"},
    {"checkBox_ob_semantics", "cell", "21,2,1 x 1"},
    {"checkBox_ob_semantics", "text", ""},
    {"checkBox_ob_semantics", "checked", "false"},
    {"label_98", "cell", "22,0,1 x 1"},
    {"label_98", "text", "点云精简模式"},
    {"checkBox_ob_simple_output", "cell", "22,2,1 x 1"},
    {"checkBox_ob_simple_output", "checked", "false"},
    {"label_126", "cell", "23,0,1 x 1"},
    {"label_126", "text", "无语义包围盒"},
    {"checkBox_ob_none_semantic_cluster_output", "cell", "23,2,1 x 1"},
    {"checkBox_ob_none_semantic_cluster_output", "checked", "false"},
    {"widget_obs_semantics_set", "cell", "24,0,1 x 3"},
    {"widget_obs_semantics_set", "styleSheet",
     "#widget_obs_semantics_set{border: 1px solid #0c98dc;border-radius: 4px;}"},
    {"gridLayout_obs_semantics_set", "spacing", "7"},
    {"gridLayout_obs_semantics_set", "margins", "5,5,5,5"},
    {"label_176", "cell", "0,0,1 x 1"},
    {"label_176", "text", "语义增强"},
    {"label_176", "alignment", "AlignLeading|AlignVCenter"},
    {"checkBox_enhanced_detection", "cell", "0,1,1 x 1"},
    {"checkBox_enhanced_detection", "checked", "false"},
    {"label_177", "text", "语义点云输出"},
    {"checkBox_semantics_output", "cell", "1,1,1 x 1"},
    {"checkBox_semantics_output", "checked", "false"},
    {"label_178", "cell", "2,0,1 x 1"},
    {"label_178", "text", "避障范围最小X"},
    {"doubleSpinBox_forklift_2d_enhance_minx", "cell", "2,1,1 x 1"},
    {"doubleSpinBox_forklift_2d_enhance_minx", "minimum", "0"},
    {"doubleSpinBox_forklift_2d_enhance_minx", "maximum", "1"},
    {"doubleSpinBox_forklift_2d_enhance_minx", "singleStep", "0.1"},
    {"doubleSpinBox_forklift_2d_enhance_minx", "decimals", "2"},
    {"doubleSpinBox_forklift_2d_enhance_minx", "value", "0"},
    {"doubleSpinBox_forklift_2d_enhance_minx", "minimumSize", "0 x 25"},
    {"doubleSpinBox_forklift_2d_enhance_minx", "focusPolicy", "ClickFocus"},
    {"label_179", "text", "避障范围最大X"},
    {"doubleSpinBox_forklift_2d_enhance_maxx", "cell", "3,1,1 x 1"},
    {"doubleSpinBox_forklift_2d_enhance_maxx", "maximum", "1"},
    {"doubleSpinBox_forklift_2d_enhance_maxx", "singleStep", "0.1"},
    {"doubleSpinBox_forklift_2d_enhance_maxx", "value", "0"},
    {"doubleSpinBox_forklift_2d_enhance_maxx", "minimumSize", "0 x 25"},
    {"label_180", "text", "避障范围最小Y"},
    {"doubleSpinBox_forklift_2d_enhance_miny", "cell", "4,1,1 x 1"},
    {"doubleSpinBox_forklift_2d_enhance_miny", "maximum", "1"},
    {"doubleSpinBox_forklift_2d_enhance_miny", "singleStep", "0.1"},
    {"doubleSpinBox_forklift_2d_enhance_miny", "value", "0"},
    {"doubleSpinBox_forklift_2d_enhance_miny", "minimumSize", "0 x 25"},
    {"label_181", "text", "避障范围最大Y"},
    {"label_181", "alignment", "AlignLeading|AlignVCenter"},
    {"doubleSpinBox_forklift_2d_enhance_maxy", "cell", "5,1,1 x 1"},
    {"doubleSpinBox_forklift_2d_enhance_maxy", "maximum", "1"},
    {"doubleSpinBox_forklift_2d_enhance_maxy", "singleStep", "0.1"},
    {"doubleSpinBox_forklift_2d_enhance_maxy", "value", "0"},
    {"doubleSpinBox_forklift_2d_enhance_maxy", "minimumSize", "0 x 25"},
    // Output and actions.
    {"labelCIP_15", "cell", "25,0,1 x 1"},
    {"labelCIP_15", "text", "避障输出"},
    {"labelCIP_15", "alignment", "AlignLeading|AlignVCenter"},
    {"edt_ob_out", "cell", "25,2,1 x 1"},
    {"edt_ob_out", "text", "0"},
    {"edt_ob_out", "readOnly", "true"},
    {"edt_ob_out", "enabled", "true"},
    {"label_119", "cell", "26,0,1 x 1"},
    {"label_119", "text", "避障状态"},
    {"lineEdit_avo_status", "cell", "26,2,1 x 1"},
    {"lineEdit_avo_status", "text", ""},
    {"lineEdit_avo_status", "readOnly", "true"},
    {"label_197", "cell", "27,0,1 x 2"},
    {"label_197", "text", "设置避障参数"},
    {"btnObstacleDone", "cell", "27,2,1 x 1"},
    {"btnObstacleDone", "text", "执行"},
    {"btnObstacleDone", "enabled", "true"},
    {"btnObstacleDone", "styleSheet", ""},
    {"label_198", "cell", "28,0,1 x 2"},
    {"label_198", "text", "读取避障参数"},
    {"btnResetPose", "cell", "28,2,1 x 1"},
    {"btnResetPose", "text", "执行"},
    {"label_199", "cell", "29,0,1 x 2"},
    {"label_199", "text", "从本地读取配置"},
    {"pushButton_read_local_obstacle", "cell", "29,2,1 x 1"},
    {"pushButton_read_local_obstacle", "text", "执行"},
    {"checkBox_linkage", "cell", "30,0,1 x 1"},
    {"checkBox_linkage", "text", "本地联动存图"},
    {"checkBox_linkage", "checked", "false"},
    {"checkBox_ob_debug", "cell", "31,0,1 x 1"},
    {"checkBox_ob_debug", "text", "设备联动存图"},
    {"checkBox_ob_debug", "checked", "false"},
    // Pallet group.
    {"verticalLayout_pallet", "spacing", "0"},
    {"verticalLayout_pallet", "margins", "0,0,0,0"},
    {"label_58", "cell", "0"},
    {"label_58", "text", "托盘识别设置"},
    {"label_58", "minimumSize", "0 x 30"},
    {"label_58", "maximumSize", "16777215 x 30"},
    {"widget_waican_2", "cell", "1"},
    {"gridLayout_waican_2", "spacing", "7"},
    {"gridLayout_waican_2", "margins", "18,0,6,6"},
    {"checkBox_qzpl", "cell", "0,0,1 x 1"},
    {"checkBox_qzpl", "text", "托盘辅助视图"},
    {"checkBox_qzpl", "checked", "false"},
    {"checkBox_qzpl", "focusPolicy", "ClickFocus"},
    {"label_57", "cell", "1,0,1 x 1"},
    {"label_57", "text", "项目名            "},
    {"lineEdit_project", "cell", "1,1,1 x 1"},
    {"lineEdit_project", "text", ""},
    {"lineEdit_project", "enabled", "true"},
    {"lineEdit_project", "sizePolicy", "Expanding x Fixed"},
    {"lineEdit_project", "focusPolicy", "ClickFocus"},
    {"label_154", "cell", "2,0,1 x 1"},
    {"label_154", "text", "快捷配置"},
    {"comboBox_pallet_quick", "cell", "2,1,1 x 1"},
    {"comboBox_pallet_quick", "count", "0"},
    {"comboBox_pallet_quick", "currentText", ""},
    {"comboBox_pallet_quick", "currentIndex", "-1"},
    {"widget_bizhang_2", "cell", "7,0,1 x 2"},
    {"widget_bizhang_2", "layoutDirection", "LeftToRight"},
    {"gridLayout_bizhang_2", "spacing", "7"},
    {"gridLayout_bizhang_2", "margins", "0,0,0,0"},
    {"labelCIP_18", "cell", "0,0,1 x 1"},
    {"labelCIP_18", "text", "相机角度Roll(x轴)"},
    {"labelCIP_18", "alignment", "AlignLeading|AlignVCenter"},
    {"le_camera_roll_2", "cell", "0,1,1 x 1"},
    {"le_camera_roll_2", "text", ""},
    {"le_camera_roll_2", "enabled", "true"},
    {"le_camera_roll_2", "sizePolicy", "Expanding x Fixed"},
    {"le_camera_roll_2", "focusPolicy", "ClickFocus"},
    {"labelCIP_24", "text", "相机角度Pitch(y轴)"},
    {"le_camera_pitch_2", "cell", "1,1,1 x 1"},
    {"le_camera_pitch_2", "sizePolicy", "Preferred x Fixed"},
    {"labelCIP_16", "text", "相机角度Yaw(z轴)"},
    {"le_camera_yaw_2", "cell", "2,1,1 x 1"},
    {"le_camera_yaw_2", "sizePolicy", "Preferred x Fixed"},
    {"labelCIP_17", "cell", "5,0,1 x 1"},
    {"labelCIP_17", "text", "相机位置(距离x)"},
    {"le_camera_x_2", "cell", "5,1,1 x 1"},
    {"le_camera_x_2", "sizePolicy", "Preferred x Fixed"},
    {"labelCIP_19", "text", "相机位置(宽度y)"},
    {"le_camera_y_2", "cell", "6,1,1 x 1"},
    {"labelCIP_23", "text", "相机位置(高度z)"},
    {"le_camera_z_2", "cell", "7,1,1 x 1"},
    {"le_camera_z_2", "sizePolicy", "Expanding x Fixed"},
    {"labelCIP_20", "cell", "14,0,1 x 1"},
    {"labelCIP_20", "text", "地面高度"},
    {"edt_ob_x2_2", "cell", "14,1,1 x 1"},
    {"edt_ob_x2_2", "sizePolicy", "Expanding x Fixed"},
    {"labelCIP_21", "text", "最大托盘腿宽度"},
    {"edt_ob_x1_2", "cell", "16,1,1 x 1"},
    {"labelCIP_26", "text", "最小托盘腿宽度"},
    {"edt_ob_x0_2", "cell", "18,1,1 x 1"},
    {"labelCIP_28", "cell", "19,0,1 x 1"},
    {"labelCIP_28", "text", "托盘的距离"},
    {"labelCIP_28", "alignment", "AlignLeading|AlignVCenter"},
    {"le_camera_fork_space", "cell", "19,1,1 x 1"},
    {"le_camera_fork_space", "sizePolicy", "Preferred x Fixed"},
    {"le_camera_fork_space", "enabled", "true"},
    {"le_camera_fork_space", "focusPolicy", "ClickFocus"},
    {"label_51", "cell", "20,0,1 x 1"},
    {"label_51", "text", "安装方式"},
    {"lineEdit_orien", "cell", "20,1,1 x 1"},
    {"lineEdit_orien", "focusPolicy", "ClickFocus"},
    {"label_63", "text", "最小Z值"},
    {"lineEdit_minz", "cell", "21,1,1 x 1"},
    {"label_64", "text", "最大Z值"},
    {"lineEdit_maxz", "cell", "22,1,1 x 1"},
    {"label_66", "text", "最小X值"},
    {"lineEdit_minx", "cell", "23,1,1 x 1"},
    {"label_67", "cell", "24,0,1 x 1"},
    {"label_67", "text", "最大X值"},
    {"lineEdit_maxx", "cell", "24,1,1 x 1"},
    {"lineEdit_maxx", "focusPolicy", "ClickFocus"},
    {"label_81", "cell", "25,0,1 x 1"},
    {"label_81", "text", "高级参数"},
    {"checkBox_pallte_more", "cell", "25,1,1 x 1"},
    {"checkBox_pallte_more", "text", ""},
    {"checkBox_pallte_more", "checked", "false"},
    {"widget_admin_pallet", "cell", "26,0,1 x 2"},
    {"widget_admin_pallet", "minimumSize", "0 x 100"},
    {"widget_admin_pallet", "styleSheet", "#widget_admin_pallet{border: 1px solid #ff2424;border-radius: 4px;}"},
    {"gridLayout_admin_pallet", "hspacing", "7"},
    {"gridLayout_admin_pallet", "vspacing", "10"},
    {"gridLayout_admin_pallet", "margins", "5,5,5,5"},
    {"label_50", "cell", "0,0,1 x 1"},
    {"label_50", "text", "提取厚度"},
    {"lineEdit_thickness", "cell", "0,1,1 x 1"},
    {"lineEdit_thickness", "enabled", "true"},
    {"label_80", "text", "是否支持多托盘"},
    {"checkBox_locate_hole", "cell", "1,1,1 x 1"},
    {"checkBox_locate_hole", "checked", "false"},
    {"label_47", "text", "是否支持双腿"},
    {"checkBox_two_leg", "cell", "2,1,1 x 1"},
    {"checkBox_two_leg", "enabled", "true"},
    {"label_82", "cell", "3,0,1 x 1"},
    {"label_82", "text", "是否支持四腿托盘"},
    {"checkBox_quad", "cell", "3,1,1 x 1"},
    {"checkBox_quad", "checked", "false"},
    {"widget_pallte_more", "cell", "27,0,1 x 2"},
    {"widget_pallte_more", "styleSheet", ""},
    {"gridLayout_pallte_more", "spacing", "7"},
    {"gridLayout_pallte_more", "margins", "0,0,0,0"},
    {"label_83", "cell", "2,0,1 x 1"},
    {"label_83", "text", "scan_step"},
    {"lineEdit_scan_step", "cell", "2,1,1 x 1"},
    {"lineEdit_scan_step", "focusPolicy", "StrongFocus"},
    {"label_84", "text", "min_line_count"},
    {"lineEdit_min_line_count", "cell", "3,1,1 x 1"},
    {"label_85", "text", "log_level"},
    {"lineEdit_log_level", "cell", "4,1,1 x 1"},
    {"label_86", "text", "cutting_height"},
    {"lineEdit_cutting_height", "cell", "5,1,1 x 1"},
    {"label_87", "text", "space_dist"},
    {"lineEdit_space_dist", "cell", "6,1,1 x 1"},
    {"label_88", "text", "左右腿最大差异"},
    {"lineEdit_max_legwidth_diff", "cell", "7,1,1 x 1"},
    {"label_89", "text", "min_hole"},
    {"lineEdit_min_hole", "cell", "8,1,1 x 1"},
    {"label_90", "text", "max_hole"},
    {"lineEdit_max_hole", "cell", "9,1,1 x 1"},
    {"label_91", "text", "leg_dist_min"},
    {"lineEdit_leg_dist_min", "cell", "10,1,1 x 1"},
    {"label_92", "text", "leg_dist_max"},
    {"lineEdit_leg_dist_max", "cell", "11,1,1 x 1"},
    {"label_93", "cell", "12,0,1 x 1"},
    {"label_93", "text", "denoise_radius"},
    {"lineEdit_denoise_radius", "cell", "12,1,1 x 1"},
    {"label_94", "text", "denoise_min"},
    {"lineEdit_denoise_min", "cell", "13,1,1 x 1"},
    {"label_95", "text", "bar_check_dist"},
    {"lineEdit_bar_check_dist", "cell", "14,1,1 x 1"},
    {"label_96", "text", "bar_search_y"},
    {"lineEdit_bar_search_y", "cell", "15,1,1 x 1"},
    {"label_97", "cell", "16,0,1 x 1"},
    {"label_97", "text", "最大托盘孔距差异"},
    {"lineEdit_max_hole_diff", "cell", "16,1,1 x 1"},
    {"label_pallet_out", "cell", "29,0,1 x 2"},
    {"label_pallet_out", "class", "QLabel"},
    {"label_pallet_out", "text", ""},
    {"widget_pallte_calibration", "cell", "30,0,1 x 2"},
    {"widget_pallte_calibration", "styleSheet",
     "#widget_pallte_calibration{border: 1px solid #0c98dc;border-radius: 4px;}"},
    {"gridLayout_pallte_calibration", "hspacing", "7"},
    {"gridLayout_pallte_calibration", "vspacing", "10"},
    {"gridLayout_pallte_calibration", "margins", "5,5,5,5"},
    {"pushButton_calibration_des", "cell", "0,0,1 x 2"},
    {"pushButton_calibration_des", "text", "标定说明"},
    {"label_136", "cell", "2,0,1 x 1"},
    {"label_136", "text", "安装方式"},
    {"comboBox_orientaion", "cell", "2,1,1 x 1"},
    {"comboBox_orientaion", "items", "正装（线口朝上）|左侧装|倒装|右侧装"},
    {"comboBox_orientaion", "currentIndex", "0"},
    {"label_137", "text", "叉车到光心距离"},
    {"spinBox_camera_to_forklift", "cell", "3,1,1 x 1"},
    {"spinBox_camera_to_forklift", "minimum", "-99999"},
    {"spinBox_camera_to_forklift", "maximum", "99999"},
    {"spinBox_camera_to_forklift", "singleStep", "1"},
    {"spinBox_camera_to_forklift", "value", "0"},
    {"spinBox_camera_to_forklift", "minimumSize", "0 x 25"},
    {"spinBox_camera_to_forklift", "focusPolicy", "ClickFocus"},
    {"label_138", "text", "近端标定"},
    {"pushButton_calibration_near", "cell", "4,1,1 x 1"},
    {"pushButton_calibration_near", "text", "执行"},
    {"label_139", "cell", "5,0,1 x 1"},
    {"label_139", "text", "远端标定"},
    {"pushButton_calibration_far", "cell", "5,1,1 x 1"},
    {"pushButton_calibration_far", "text", "执行"},
    {"btnResetPose_2", "cell", "31,0,1 x 2"},
    {"btnResetPose_2", "text", "恢复默认外参"},
    {"btnResetPose_2", "enabled", "true"},
    {"btnResetPose_3", "cell", "32,0,1 x 2"},
    {"btnResetPose_3", "text", "从相机读取外参"},
    {"btnPalletDone", "cell", "33,0,1 x 2"},
    {"btnPalletDone", "text", "设置完成"},
    {"btnPalletDone", "enabled", "true"},
    // Vision-location group.
    {"verticalLayout_vision", "spacing", "0"},
    {"verticalLayout_vision", "margins", "0,0,0,0"},
    {"label_62", "cell", "0"},
    {"label_62", "text", "视觉定位设置"},
    {"label_62", "minimumSize", "0 x 30"},
    {"label_62", "maximumSize", "16777215 x 30"},
    {"widget_4", "cell", "1"},
    {"gridLayout_widget_4", "spacing", "7"},
    {"gridLayout_widget_4", "margins", "18,0,6,6"},
    {"label_37", "cell", "0,0,1 x 1"},
    {"label_37", "text", "地图名"},
    {"comboBox_map_name", "cell", "0,1,1 x 1"},
    {"comboBox_map_name", "count", "0"},
    {"comboBox_map_name", "currentIndex", "-1"},
    {"comboBox_map_name", "focusPolicy", "ClickFocus"},
    {"label_38", "text", "相对外参 x"},
    {"doubleSpinBox_v_x", "cell", "1,1,1 x 1"},
    {"doubleSpinBox_v_x", "minimum", "-2000"},
    {"doubleSpinBox_v_x", "maximum", "2000"},
    {"doubleSpinBox_v_x", "decimals", "4"},
    {"doubleSpinBox_v_x", "singleStep", "1"},
    {"doubleSpinBox_v_x", "value", "0"},
    {"doubleSpinBox_v_x", "focusPolicy", "ClickFocus"},
    {"doubleSpinBox_v_x", "minimumSize", "0 x 0"},
    {"label_39", "text", "相对外参 y"},
    {"doubleSpinBox_v_y", "cell", "2,1,1 x 1"},
    {"doubleSpinBox_v_y", "minimum", "-2000"},
    {"doubleSpinBox_v_y", "maximum", "2000"},
    {"doubleSpinBox_v_y", "decimals", "4"},
    {"label_40", "text", "相对外参 z"},
    {"doubleSpinBox_v_z", "cell", "3,1,1 x 1"},
    {"doubleSpinBox_v_z", "minimum", "-2000"},
    {"doubleSpinBox_v_z", "maximum", "2000"},
    {"doubleSpinBox_v_z", "decimals", "4"},
    {"label_41", "text", "相对外参 yaw"},
    {"doubleSpinBox_v_yaw", "cell", "4,1,1 x 1"},
    {"doubleSpinBox_v_yaw", "minimum", "-180"},
    {"doubleSpinBox_v_yaw", "maximum", "180"},
    {"doubleSpinBox_v_yaw", "decimals", "4"},
    {"label_42", "text", "相对外参 pitch"},
    {"doubleSpinBox_v_pitch", "cell", "5,1,1 x 1"},
    {"doubleSpinBox_v_pitch", "minimum", "-180"},
    {"doubleSpinBox_v_pitch", "maximum", "180"},
    {"doubleSpinBox_v_pitch", "decimals", "4"},
    {"label_45", "text", "相对外参 roll"},
    {"doubleSpinBox_v_roll", "cell", "6,1,1 x 1"},
    {"doubleSpinBox_v_roll", "minimum", "-180"},
    {"doubleSpinBox_v_roll", "maximum", "180"},
    {"doubleSpinBox_v_roll", "decimals", "4"},
    {"label_77", "text", "激光外参 x"},
    {"doubleSpinBox_l_x", "cell", "7,1,1 x 1"},
    {"doubleSpinBox_l_x", "minimum", "-2000"},
    {"doubleSpinBox_l_x", "maximum", "2000"},
    {"doubleSpinBox_l_x", "decimals", "4"},
    {"label_78", "text", "激光外参 y"},
    {"doubleSpinBox_l_y", "cell", "8,1,1 x 1"},
    {"doubleSpinBox_l_y", "minimum", "-2000"},
    {"doubleSpinBox_l_y", "maximum", "2000"},
    {"doubleSpinBox_l_y", "decimals", "4"},
    {"label_79", "cell", "9,0,1 x 1"},
    {"label_79", "text", "激光外参 yaw"},
    {"doubleSpinBox_l_yaw", "cell", "9,1,1 x 1"},
    {"doubleSpinBox_l_yaw", "minimum", "-180"},
    {"doubleSpinBox_l_yaw", "maximum", "180"},
    {"doubleSpinBox_l_yaw", "decimals", "4"},
    {"doubleSpinBox_l_yaw", "singleStep", "1"},
    {"doubleSpinBox_l_yaw", "value", "0"},
    {"doubleSpinBox_l_yaw", "focusPolicy", "ClickFocus"},
    {"btnVisionDone", "cell", "10,0,1 x 2"},
    {"btnVisionDone", "text", "设置完成"},
    {"btnResetPose_5", "cell", "11,0,1 x 2"},
    {"btnResetPose_5", "text", "从相机读取外参"},
    {"btnResetPose_5", "enabled", "true"},
    {"pushButton_upload_map", "cell", "12,0,1 x 1"},
    {"pushButton_upload_map", "text", "导入地图"},
    {"pushButton_map_show", "cell", "12,1,1 x 1"},
    {"pushButton_map_show", "text", "显示/隐藏 地图"},
    {"widget_11", "cell", "13,0,1 x 2"},
    {"widget_11", "styleSheet", "#widget_11{border:1px solid #0c98dc;border-radius: 4px;}"},
    {"gridLayout_widget_11", "spacing", "7"},
    {"gridLayout_widget_11", "margins", "5,5,5,5"},
    {"label_71", "cell", "0,0,1 x 1"},
    {"label_71", "text", "采图模式"},
    {"checkBox_build", "cell", "0,1,1 x 1"},
    {"checkBox_build", "text", ""},
    {"checkBox_build", "checked", "false"},
    {"pushButton_build_map", "cell", "1,0,1 x 2"},
    {"pushButton_build_map", "text", "导出地图"},
    {"pushButton_build_map", "enabled", "true"},
    {"pushButton_build_map", "checkable", "false"},
    {"widget_12", "cell", "14,0,1 x 2"},
    {"widget_12", "styleSheet", "#widget_12{border:1px solid #0c98dc;border-radius: 4px;}"},
    {"gridLayout_widget_12", "spacing", "7"},
    {"gridLayout_widget_12", "margins", "5,5,5,5"},
    {"label_74", "cell", "0,0,1 x 1"},
    {"label_74", "text", "定位模式"},
    {"checkBox_location", "cell", "0,1,1 x 1"},
    {"checkBox_location", "checked", "false"},
    {"label_46", "cell", "1,0,1 x 1"},
    {"label_46", "text", "仿真模式"},
    {"checkBox_vision_local", "cell", "1,1,1 x 1"},
    {"checkBox_vision_local", "checked", "false"},
    {"label_75", "cell", "2,0,1 x 1"},
    {"label_75", "text", "算法视图"},
    {"checkBox_location_debug", "cell", "2,1,1 x 1"},
    {"checkBox_location_debug", "text", ""},
    {"checkBox_location_debug", "checked", "false"},
};
// The rows of page "算法" run as their own suite. The tests below cover what single property rows
// cannot.
INSTANTIATE_TEST_SUITE_P(PageAlgorithm, FormProperty, testing::ValuesIn(kPageAlgorithm), rowName);
// The algorithm page's grid puts groups at rows 0, 3, 4 and 5, each spanning two columns, and a
// spacer at row 6. Rows 1 and 2 stay empty.
TEST(FormPageAlgorithm, RowsOneAndTwoAreEmpty) {
  Form form;
  // itemAtPosition returns null for an empty cell. Both columns are probed because the groups span
  // columns 0 and 1.
  for (int row : {1, 2})
    for (int column : {0, 1}) EXPECT_EQ(form.ui.gridLayout_alg_page->itemAtPosition(row, column), nullptr) << row;
  // Four groups plus the spacer make 5 items, so nothing else sits in the page grid outside the
  // tested cells.
  EXPECT_EQ(form.ui.gridLayout_alg_page->count(), 5);
}

// The form sets no visibility: every group, zone editor and access-level part starts shown.
TEST(FormPageAlgorithm, NothingIsHidden) {
  // Nothing is shown here, so the check relies on each widget's own hidden flag, not on
  // visibility.
  Form form;
  int named = 0;
  // findChildren searches the whole page tree recursively, including the tab pages inside the zone
  // editor.
  for (QWidget* widget : form.ui.tab->findChildren<QWidget*>()) {
    // Qt's own parts, and the zone pages that their tab widget shows one at a time.
    if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_") ||
        widget->objectName() == "ScrollLeftButton" || widget->objectName() == "ScrollRightButton" ||
        widget->parentWidget()->inherits("QStackedWidget"))
      continue;
    // Counts only the widgets that pass the exclusions, so the lower bound at the end measures
    // real form widgets.
    ++named;
    // isHidden reports only an explicit hide on the widget itself. On an unshown window isVisible
    // would be false for every widget and prove nothing.
    EXPECT_FALSE(widget->isHidden()) << widget->objectName().toStdString();
  }
  // The lower bound keeps the loop from passing because it found almost nothing, for example if
  // the page were built empty.
  EXPECT_GT(named, 250);
}

// Numbers are typed as free text: no validator and the toolkit's length limit; the two output fields
// refuse typing.
TEST(FormPageAlgorithm, LineEditsTakeAnyTextExceptTheOutputs) {
  Form form;
  // Counts the page's own line edits so the total can be pinned below.
  int count = 0;
  for (QLineEdit* edit : form.ui.tab->findChildren<QLineEdit*>()) {
    // Each spin box holds an internal QLineEdit. It has its own validator, so it is excluded from
    // the free-text checks.
    if (edit->parent()->inherits("QAbstractSpinBox")) continue;  // a spin box's own editor
    ++count;
    // No validator means any typed text is accepted, and the shell must parse numbers itself.
    EXPECT_EQ(edit->validator(), nullptr) << edit->objectName().toStdString();
    // 32767 is QLineEdit's default maximum length, so the form sets no limit of its own.
    EXPECT_EQ(edit->maxLength(), 32767) << edit->objectName().toStdString();
    // Exactly the two output fields are read-only. Any other read-only edit, or an editable
    // output, fails.
    EXPECT_EQ(edit->isReadOnly(), edit == form.ui.edt_ob_out || edit == form.ui.lineEdit_avo_status)
        << edit->objectName().toStdString();
  }
  // 65 line edits on the page. Adding or removing one in the form means updating this count.
  EXPECT_EQ(count, 65);
  // The pallet group's line edits start empty; the shell fills them.
  for (QLineEdit* edit : form.ui.widget_pallet->findChildren<QLineEdit*>())
    EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
  // QTest delivers the key events straight to the widget, so typing works without showing the
  // window. Letters are accepted even in a numeric field.
  QTest::keyClicks(form.ui.le_camera_fork_space, "abc");
  EXPECT_EQ(form.ui.le_camera_fork_space->text(), QString("abc"));
  // Puts the cursor after "1500" without selecting, so the typed letters are appended, not
  // inserted or replacing the text.
  form.ui.edt_ob_x2->end(false);
  QTest::keyClicks(form.ui.edt_ob_x2, "abc");
  // "1500abc" shows that the default value stays and the letters are appended to it unchecked.
  EXPECT_EQ(form.ui.edt_ob_x2->text(), QString("1500abc"));
  for (QLineEdit* output : {form.ui.edt_ob_out, form.ui.lineEdit_avo_status}) {
    // Records each output field's text before typing, to show that nothing typed changes it.
    const QString before = output->text();
    QTest::keyClicks(output, "12ab");
    // Backspace is also refused, so a read-only field cannot be shortened either.
    QTest::keyClick(output, Qt::Key_Backspace);
    EXPECT_EQ(output->text(), before) << output->objectName().toStdString();
  }
}

// The obstacle group's spin boxes show two decimals, the vision-location group's four.
TEST(FormPageAlgorithm, SpinBoxDecimals) {
  Form form;
  // findChildren is recursive, so the sector-zone, hole-detection and semantic-enhance boxes
  // nested inside the obstacle group are all counted.
  const QList<QDoubleSpinBox*> obstacle = form.ui.widget_obstalce->findChildren<QDoubleSpinBox*>();
  // 15 + 6 + 4 = 25 matches the table's groups: 15 sector-zone boxes (seven each for the warning
  // and danger zones, plus the accuracy box), 6 hole-detection boxes and 4 enhance-range boxes.
  EXPECT_EQ(obstacle.size(), 15 + 6 + 4);
  // Every obstacle box shows two decimals, whatever its range.
  for (QDoubleSpinBox* box : obstacle) EXPECT_EQ(box->decimals(), 2) << box->objectName().toStdString();
  const QList<QDoubleSpinBox*> vision = form.ui.widget_vision->findChildren<QDoubleSpinBox*>();
  // The 9 vision boxes are the six relative pose values and the three laser pose values.
  EXPECT_EQ(vision.size(), 9);
  // Four decimals for every vision-location box.
  for (QDoubleSpinBox* box : vision) EXPECT_EQ(box->decimals(), 4) << box->objectName().toStdString();
}

// Only three check boxes of the page carry their text on the box; the others are captioned by a label.
TEST(FormPageAlgorithm, CheckBoxesWithTextsOnTheBox) {
  Form form;
  QStringList withText;
  // Scans every check box of the page. Most have empty texts because a label in the same grid row
  // captions them.
  for (QCheckBox* box : form.ui.tab->findChildren<QCheckBox*>())
    if (!box->text().isEmpty()) withText << box->objectName();
  // findChildren returns objects in tree order. Sorting makes the comparison independent of
  // creation order.
  withText.sort();
  // The linkage, debug and pallet-view check boxes are the only ones carrying their own text.
  EXPECT_EQ(withText, QStringList({"checkBox_linkage", "checkBox_ob_debug", "checkBox_qzpl"}));
}

// A style whose layout metrics differ from any value the form sets.
class OddMetricsStyle : public QProxyStyle {
 public:
  // Returns 3 for every layout margin and 2 for both spacings. The form sets neither value
  // anywhere, so a layout that reports one of them must be taking it from the style.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_LayoutLeftMargin:
      case PM_LayoutTopMargin:
      case PM_LayoutRightMargin:
      case PM_LayoutBottomMargin:
        // All four margins are 3, so a margins text of "3,3,3,3" can only come from the style.
        return 3;
      case PM_LayoutHorizontalSpacing:
      case PM_LayoutVerticalSpacing:
        // Horizontal and vertical spacing share 2, so a single expected spacing covers both keys.
        return 2;
      default:
        // Every other metric comes from the base style, so the widgets still lay out normally.
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
};

// Layouts for which the form sets no spacing follow the style; the danger page's form layout keeps its
// own 6 and 9. uic gives the layout of a plain child widget zero margins when the form sets none (the
// zone pages are tab pages and keep the style's).
TEST(FormPageAlgorithm, DefaultLayoutsFollowTheStyle) {
  Form form;
  // setStyle does not take ownership. The style lives on the stack and is destroyed before the
  // form, which is why each widget's style is reset before the loop moves on.
  OddMetricsStyle style;
  // The layout's object name, its expected margins text and the spacing expected for both
  // directions.
  struct Expected {
    const char* layout;
    const char* margins;
    const char* spacing;
  };
  // The three plain-widget layouts show uic's zero margins but the style's spacing of 2. The
  // warning and alert tab pages take both margins and spacing from the style. The danger page
  // keeps its set 9 and 6, and the square-zone grid keeps its set 5 and 7.
  const Expected rows[] = {{"gridLayout_waican", "0,0,0,0", "2"},         {"gridLayout_bizhang", "0,0,0,0", "2"},
                           {"gridLayout_widget_15", "0,0,0,0", "2"},      {"formLayout_obs_warning", "3,3,3,3", "2"},
                           {"formLayout_obs_alert", "3,3,3,3", "2"},      {"formLayout_obs_danger", "9,9,9,9", "6"},
                           {"gridLayout_obs_box", "5,5,5,5", "7"}};
  for (const Expected& row : rows) {
    QLayout* layout = form.window.findChild<QLayout*>(row.layout);
    // Stops at a layout the form no longer names, instead of dereferencing null.
    ASSERT_NE(layout, nullptr) << row.layout;
    // A layout with no set value asks its parent widget's style, so the style is placed on that
    // widget, not on the layout.
    layout->parentWidget()->setStyle(&style);
    // Margins are read after the style change. A value the form set explicitly must not move.
    EXPECT_EQ(describe(layout, "margins"), QString(row.margins)) << row.layout;
    EXPECT_EQ(describe(layout, "hspacing"), QString(row.spacing)) << row.layout;
    EXPECT_EQ(describe(layout, "vspacing"), QString(row.spacing)) << row.layout;
    // Restores the application style before the stack style goes out of scope, so no widget is
    // left pointing at a destroyed style.
    layout->parentWidget()->setStyle(nullptr);
  }
}
// End of the block of page "算法".



// Spacers are layout items without object names: found through the form record.
struct SpacerRow {
  // Used only as the test name, so each spacer row needs a distinct name.
  const char* name;
  // Spacers are not QObjects and cannot be found by name. This pointer-to-member picks the one the
  // form record holds.
  QSpacerItem* Ui_MainWindow::*member;
  // The object name of the layout that should contain the spacer.
  const char* layout;
  // Expected position text: a plain index for box layouts, or "row,column,rows x columns" for
  // grids.
  const char* cell;
  // The spacer's size hint. For example, tool_main is 0 x 20, so it takes no width until it
  // expands.
  int width, height;
  // The single direction in which the spacer should grow.
  Qt::Orientation expanding;
};

// The row name is used as the test name as it stands, so it must already be a valid identifier.
std::string spacerName(const testing::TestParamInfo<SpacerRow>& info) { return info.param.name; }

class FormSpacer : public testing::TestWithParam<SpacerRow> {};

TEST_P(FormSpacer, SitsInItsLayoutWithItsSize) {
  // Each spacer row builds its own form, since this suite has no shared fixture.
  Form form;
  const SpacerRow& row = GetParam();
  // Applies the member pointer to this form's record to reach the spacer it built.
  QSpacerItem* spacer = form.ui.*row.member;
  // Layouts are QObjects with names, so the containing layout can be found by name, unlike the
  // spacer.
  auto* layout = form.window.findChild<QLayout*>(row.layout);
  ASSERT_NE(layout, nullptr) << row.layout;
  int index = -1;
  // Compares item pointers across the whole layout. The index stays -1 if the spacer sits in
  // another layout.
  for (int i = 0; i < layout->count(); ++i)
    if (layout->itemAt(i) == spacer) index = i;
  // A spacer missing from the named layout fails here, before any position is read.
  ASSERT_GE(index, 0);
  // Box layouts report the plain index. For example, cloud_right at 7 follows the six preset
  // buttons at 1 to 6, with cloud_left at 0.
  QString cell = QString::number(index);
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    int r = 0, c = 0, rs = 0, cs = 0;
    // Converts the grid index into a position. For example, horizontalSpacer_nop2 reads 0, 3 with
    // span 1 x 1 and is written as "0,3,1 x 1".
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    cell = QString("%1,%2,%3 x %4").arg(r).arg(c).arg(rs).arg(cs);
  }
  EXPECT_EQ(cell, QString(row.cell));
  // The size hint is the size the spacer was created with. It is checked separately from where the
  // spacer grows.
  EXPECT_EQ(spacer->sizeHint(), QSize(row.width, row.height));
  // Wraps the single orientation as flags so it can be compared with expandingDirections. A spacer
  // that grew both ways would fail.
  EXPECT_EQ(spacer->expandingDirections(), Qt::Orientations(row.expanding));
}

// The twelve spacers of the form, window rows first and the algorithm page's last. The "other"
// entry is the tall vertical spacer of page "其他", 446 px high.
const SpacerRow kSpacers[] = {
    {"cloud_left", &Ui_MainWindow::horizontalSpacer_cloud_left, "horizontalLayout_cloud_ctrl",
     "0", 40, 20, Qt::Horizontal},
    {"cloud_right", &Ui_MainWindow::horizontalSpacer_cloud_right,
     "horizontalLayout_cloud_ctrl", "7", 40, 20, Qt::Horizontal},
    {"nop2", &Ui_MainWindow::horizontalSpacer_nop2, "gridLayout_nop2", "0,3,1 x 1", 40, 20,
     Qt::Horizontal},
    {"tool_main", &Ui_MainWindow::horizontalSpacer_tool_main, "horizontalLayout_tool_main",
     "2", 0, 20, Qt::Horizontal},
    {"other", &Ui_MainWindow::verticalSpacer_other, "gridLayout_23", "17,0,1 x 1", 20, 446,
     Qt::Vertical},
    {"top_row1", &Ui_MainWindow::horizontalSpacer_top_row1, "horizontalLayout_top_row1", "4",
     40, 20, Qt::Horizontal},
    {"top_row2", &Ui_MainWindow::horizontalSpacer_top_row2, "horizontalLayout_top_row2", "2",
     40, 20, Qt::Horizontal},
    {"camera_list_bar", &Ui_MainWindow::horizontalSpacer_camera_list_bar,
     "horizontalLayout_camera_list_bar", "2", 40, 20, Qt::Horizontal},
    {"camera_list", &Ui_MainWindow::verticalSpacer_camera_list, "verticalLayout_camera_list",
     "2", 20, 40, Qt::Vertical},
    {"message", &Ui_MainWindow::verticalSpacer_message, "verticalLayout_message", "0", 20, 40,
     Qt::Vertical},
    {"dev_info", &Ui_MainWindow::verticalSpacer_dev_info, "verticalLayout_dev_info", "2", 20,
     0, Qt::Vertical},
    // Page "算法".
    {"alg", &Ui_MainWindow::verticalSpacer_alg, "gridLayout_alg_page", "6,0,1 x 1", 20, 40, Qt::Vertical},
};
// Each spacer row becomes a test named by its name field.
INSTANTIATE_TEST_SUITE_P(Form, FormSpacer, testing::ValuesIn(kSpacers), spacerName);

TEST(FormFrame, HasNoBarsAndActionsInNoWidget) {
  Form form;
  // findChildren searches the whole tree, so a menu bar nested anywhere would also fail the check.
  EXPECT_TRUE(form.window.findChildren<QMenuBar*>().isEmpty());
  EXPECT_TRUE(form.window.findChildren<QToolBar*>().isEmpty());
  EXPECT_TRUE(form.window.findChildren<QStatusBar*>().isEmpty());
  // Only actions parented directly to the window are taken, and they come back in creation order.
  const QList<QAction*> actions = form.window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
  QStringList names;
  for (QAction* action : actions) {
    names << action->objectName();
    // The window owns each action, and none was reparented to a menu or a widget.
    EXPECT_EQ(action->parent(), &form.window);
    // No widget has the action added, so the actions reach the user only through the shell.
    EXPECT_TRUE(action->associatedWidgets().isEmpty()) << action->objectName().toStdString();
  }
  // Exact names in order: about, calib, param, config. An extra or missing action fails.
  EXPECT_EQ(names, QStringList({"actionabout", "actioncalib", "actionparam", "actionconfig"}));
}

TEST(FormFrame, KeepsTheNameOfANamedWindow) {
  QMainWindow window;
  // setupUi names the window "MainWindow" only when it has no name yet, so a name given beforehand
  // must survive.
  window.setObjectName("w0");
  Ui::MainWindow ui;
  ui.setupUi(&window);
  EXPECT_EQ(window.objectName(), QString("w0"));
  // The form's size is still applied to a named window.
  EXPECT_EQ(window.size(), QSize(1251, 872));
}

TEST(FormFrame, DocksAreAddedRightTopLeft) {
  Form form;
  // Direct children only, in the order the docks were added to the window.
  const QList<QDockWidget*> docks = form.window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
  QStringList order;
  for (QDockWidget* dock : docks) order << dock->objectName();
  // Right dock first, then top, then left. The names match the dockArea rows of the property
  // tables.
  EXPECT_EQ(order, QStringList({"dockWidget", "dockWidget_top", "dockWidget_left"}));
  // The form's central widget is installed as the window's central widget.
  EXPECT_EQ(form.window.centralWidget(), form.ui.centralwidget);
}

TEST(FormFrame, ViewGridIsEmpty) {
  Form form;
  // The view grid starts with no items, which leaves it for the shell to fill.
  EXPECT_EQ(form.ui.gridLayout_4->count(), 0);
  // The scroll area holds the contents widget, so the view grid scrolls with it.
  EXPECT_EQ(form.ui.scrollArea->widget(), form.ui.scrollAreaWidgetContents);
}

// The style sheets select widgets by object name and the shell reaches them by name: no two objects
// of the form share one.
TEST(FormFrame, ObjectNamesAreUnique) {
  Form form;
  QMap<QString, int> seen;
  // Every descendant object is counted, layouts included. Unnamed objects and Qt's own internal
  // parts are skipped.
  for (QObject* object : form.window.findChildren<QObject*>())
    // Qt names the scroll buttons of every tab bar alike.
    if (!object->objectName().isEmpty() && !object->objectName().startsWith("qt_") &&
        object->objectName() != "ScrollLeftButton" && object->objectName() != "ScrollRightButton")
      ++seen[object->objectName()];
  // Any name seen more than once fails and is printed. QMap walks the names in sorted order.
  for (auto it = seen.cbegin(); it != seen.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
  // More than 150 distinct names guards against an empty or unbuilt form passing the uniqueness
  // check.
  EXPECT_GT(seen.size(), 150);
}

TEST(FormFrame, ShownWindowShowsEveryDockStripAndPanel) {
  Form form;
  // isVisible is only meaningful after show: it needs the widget and every ancestor to be shown.
  form.window.show();
  // Showing the window keeps page "算法" (index 1) as the current tab.
  EXPECT_EQ(form.ui.tabWidget_tool->currentIndex(), 1);
  for (const char* name :
       {"dockWidget", "dockWidget_top", "dockWidget_left", "widget_cloud_ctrl", "scrollArea", "widget_nop2",
        "widget_ctrl_img_info", "widget_ctrl_img_data", "widget_ctrl_cam_avg", "widget_dynamic_info",
        "widget_img_data", "widget_cam_avg", "widget_tool_main", "tabWidget_tool", "widget_param_info", "widget_5",
        "widget_2", "logo_label", "widget_10", "widget_6", "widget_9", "tree_camera", "scrollArea_2",
        "tree_camera_prop", "pushButton_switch_admin"}) {
    auto* widget = form.window.findChild<QWidget*>(name);
    ASSERT_NE(widget, nullptr) << name;
    // Each named dock, strip and panel is visible right after show, so the form hides none of
    // them.
    EXPECT_TRUE(widget->isVisible()) << name;
  }
  // Page "其他" is built with every group expanded and its administrator panel visible.
  for (const char* name : {"label_70", "widget_7", "label_76", "widget_13", "label_174", "widget_sdk_conf",
                           "widget_admin_other", "pushButton_export_log"}) {
    // These widgets sit on page "其他", which is not the current tab. Its ancestors are hidden, so
    // the test checks each widget's own hidden flag instead of isVisible.
    auto* widget = form.window.findChild<QWidget*>(name);
    ASSERT_NE(widget, nullptr) << name;
    // Not hidden means the form left the group expanded and the administrator panel switched on.
    EXPECT_FALSE(widget->isHidden()) << name;
  }
}

}  // namespace
