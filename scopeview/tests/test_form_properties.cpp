// The form as setupUi leaves it: objects, properties and places in their layouts, read back through
// the window's object tree (what the shell and the style sheets see), before the window is shown.
#include <QAction>
#include <QDockWidget>
#include <QGridLayout>
#include <QMap>
#include <QMenuBar>
#include <QSpacerItem>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include "form_inspect.h"

namespace {

using formtest::describe;
using formtest::Form;

struct Row {
  const char* object;
  const char* key;
  const char* expected;
};

std::string rowName(const testing::TestParamInfo<Row>& info) {
  std::string name = std::string(info.param.object) + "_" + info.param.key;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class FormProperty : public testing::TestWithParam<Row> {};

TEST_P(FormProperty, HasItsValue) {
  Form form;
  const Row& row = GetParam();
  QObject* object = formtest::find(form.window, row.object);
  ASSERT_NE(object, nullptr) << row.object;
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
INSTANTIATE_TEST_SUITE_P(PageOther, FormProperty, testing::ValuesIn(kPageOther), rowName);

// Spacers are layout items without object names: found through the form record.
struct SpacerRow {
  const char* name;
  QSpacerItem* Ui_MainWindow::*member;
  const char* layout;
  const char* cell;
  int width, height;
  Qt::Orientation expanding;
};

std::string spacerName(const testing::TestParamInfo<SpacerRow>& info) { return info.param.name; }

class FormSpacer : public testing::TestWithParam<SpacerRow> {};

TEST_P(FormSpacer, SitsInItsLayoutWithItsSize) {
  Form form;
  const SpacerRow& row = GetParam();
  QSpacerItem* spacer = form.ui.*row.member;
  auto* layout = form.window.findChild<QLayout*>(row.layout);
  ASSERT_NE(layout, nullptr) << row.layout;
  int index = -1;
  for (int i = 0; i < layout->count(); ++i)
    if (layout->itemAt(i) == spacer) index = i;
  ASSERT_GE(index, 0);
  QString cell = QString::number(index);
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    int r = 0, c = 0, rs = 0, cs = 0;
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    cell = QString("%1,%2,%3 x %4").arg(r).arg(c).arg(rs).arg(cs);
  }
  EXPECT_EQ(cell, QString(row.cell));
  EXPECT_EQ(spacer->sizeHint(), QSize(row.width, row.height));
  EXPECT_EQ(spacer->expandingDirections(), Qt::Orientations(row.expanding));
}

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
};
INSTANTIATE_TEST_SUITE_P(Form, FormSpacer, testing::ValuesIn(kSpacers), spacerName);

TEST(FormFrame, HasNoBarsAndActionsInNoWidget) {
  Form form;
  EXPECT_TRUE(form.window.findChildren<QMenuBar*>().isEmpty());
  EXPECT_TRUE(form.window.findChildren<QToolBar*>().isEmpty());
  EXPECT_TRUE(form.window.findChildren<QStatusBar*>().isEmpty());
  const QList<QAction*> actions = form.window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
  QStringList names;
  for (QAction* action : actions) {
    names << action->objectName();
    EXPECT_EQ(action->parent(), &form.window);
    EXPECT_TRUE(action->associatedWidgets().isEmpty()) << action->objectName().toStdString();
  }
  EXPECT_EQ(names, QStringList({"actionabout", "actioncalib", "actionparam", "actionconfig"}));
}

TEST(FormFrame, KeepsTheNameOfANamedWindow) {
  QMainWindow window;
  window.setObjectName("w0");
  Ui::MainWindow ui;
  ui.setupUi(&window);
  EXPECT_EQ(window.objectName(), QString("w0"));
  EXPECT_EQ(window.size(), QSize(1251, 872));
}

TEST(FormFrame, DocksAreAddedRightTopLeft) {
  Form form;
  const QList<QDockWidget*> docks = form.window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
  QStringList order;
  for (QDockWidget* dock : docks) order << dock->objectName();
  EXPECT_EQ(order, QStringList({"dockWidget", "dockWidget_top", "dockWidget_left"}));
  EXPECT_EQ(form.window.centralWidget(), form.ui.centralwidget);
}

TEST(FormFrame, ViewGridIsEmpty) {
  Form form;
  EXPECT_EQ(form.ui.gridLayout_4->count(), 0);
  EXPECT_EQ(form.ui.scrollArea->widget(), form.ui.scrollAreaWidgetContents);
}

// The style sheets select widgets by object name and the shell reaches them by name: no two objects
// of the form share one.
TEST(FormFrame, ObjectNamesAreUnique) {
  Form form;
  QMap<QString, int> seen;
  for (QObject* object : form.window.findChildren<QObject*>())
    if (!object->objectName().isEmpty() && !object->objectName().startsWith("qt_")) ++seen[object->objectName()];
  for (auto it = seen.cbegin(); it != seen.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
  EXPECT_GT(seen.size(), 150);
}

TEST(FormFrame, ShownWindowShowsEveryDockStripAndPanel) {
  Form form;
  form.window.show();
  EXPECT_EQ(form.ui.tabWidget_tool->currentIndex(), 1);
  for (const char* name :
       {"dockWidget", "dockWidget_top", "dockWidget_left", "widget_cloud_ctrl", "scrollArea", "widget_nop2",
        "widget_ctrl_img_info", "widget_ctrl_img_data", "widget_ctrl_cam_avg", "widget_dynamic_info",
        "widget_img_data", "widget_cam_avg", "widget_tool_main", "tabWidget_tool", "widget_param_info", "widget_5",
        "widget_2", "logo_label", "widget_10", "widget_6", "widget_9", "tree_camera", "scrollArea_2",
        "tree_camera_prop", "pushButton_switch_admin"}) {
    auto* widget = form.window.findChild<QWidget*>(name);
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_TRUE(widget->isVisible()) << name;
  }
  // Page "其他" is built with every group expanded and its administrator panel visible.
  for (const char* name : {"label_70", "widget_7", "label_76", "widget_13", "label_174", "widget_sdk_conf",
                           "widget_admin_other", "pushButton_export_log"}) {
    auto* widget = form.window.findChild<QWidget*>(name);
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_FALSE(widget->isHidden()) << name;
  }
}

}  // namespace
