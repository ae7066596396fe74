// The form's texts go through the translation function: context "MainWindow", no disambiguation, no
// plural number; nothing visible is set past it except the two trees' placeholder headers.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTabWidget>
#include <QTranslator>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

#include "form_inspect.h"

namespace {

struct Call {
  QString context;
  QString source;
  bool disambiguation;
  int n;
};

// Answers nothing (the source text stays) and remembers every request.
class RecordingTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    calls.push_back({QString::fromUtf8(context), QString::fromUtf8(source), disambiguation != nullptr, n});
    return QString();
  }
  bool isEmpty() const override { return false; }
  mutable std::vector<Call> calls;
};

// Hands every text back between guillemets.
class WrappingTranslator : public QTranslator {
 public:
  QString translate(const char*, const char* source, const char*, int) const override {
    return QString::fromUtf8("«") + QString::fromUtf8(source) + QString::fromUtf8("»");
  }
  bool isEmpty() const override { return false; }
};

// Installs a translator for the life of a test.
class Installed {
 public:
  explicit Installed(QTranslator* translator) : translator_(translator) {
    QCoreApplication::installTranslator(translator_);
  }
  ~Installed() { QCoreApplication::removeTranslator(translator_); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  QTranslator* translator_;
};

// Every text a person may see on the form: owner, kind and text.
struct Text {
  QString owner;
  QString kind;
  QString text;
};

std::vector<Text> visibleTexts(QMainWindow& window) {
  std::vector<Text> texts;
  auto add = [&texts](const QObject* owner, const char* kind, const QString& text) {
    texts.push_back({owner->objectName(), QString::fromLatin1(kind), text});
  };
  add(&window, "windowTitle", window.windowTitle());
  for (QAction* action : window.findChildren<QAction*>()) add(action, "text", action->text());
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // Qt's own parts (tab bar, dock buttons, scroll bars) are not the form's.
    if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")) continue;
    add(widget, "toolTip", widget->toolTip());
    add(widget, "statusTip", widget->statusTip());
    add(widget, "whatsThis", widget->whatsThis());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(label, "text", label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button, "text", button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) add(edit, "text", edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < combo->count(); ++i) add(combo, "item", combo->itemText(i));
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
      for (int i = 0; i < tabs->count(); ++i) add(tabs, "tab", tabs->tabText(i));
  }
  return texts;
}

TEST(FormTexts, EveryRequestIsUnderMainWindowWithoutDisambiguationOrNumber) {
  RecordingTranslator recorder;
  Installed installed(&recorder);
  formtest::Form form;
  ASSERT_FALSE(recorder.calls.empty());
  QSet<QString> sources;
  for (const Call& call : recorder.calls) {
    // Qt's own widgets (the docks' title buttons) ask for their built-in texts under their class names.
    if (call.context.startsWith('Q')) continue;
    EXPECT_EQ(call.context, QString("MainWindow")) << call.source.toStdString();
    EXPECT_FALSE(call.disambiguation) << call.source.toStdString();
    EXPECT_EQ(call.n, -1) << call.source.toStdString();
    EXPECT_FALSE(call.source.isEmpty());
    sources << call.source;
  }
  for (const char* text :
       {"Scopeview_x86_64", "about", "calib", "param", "config", "正面", "背面", "左侧面", "右侧面", "俯视面",
        "仰视面", "Temperature: 32.3 ℃", "Depth: 00", "Amp: 00", "Rgb: 00", "RGB: 0", "DEP: 0", "AMP: 0",
        " x: 0.1 y: 0.1 z: 0.1", "Frame Count:", "基础", "算法", "其他", "点击左侧说明显示相关说明", "基础工具",
        "应用算法", "语言/Language", " 启/停流", "采集", "单次采集", " 单张保存", "单张保存", "深度图 ", "强度图 ",
        "RGB ", "点云 ", "设备列表", "当前信息", "设备信息", " 点云相关", " 网络相关", " SDK全局配置", "加载本地点云",
        "IP配置工具", "抓包工具", "网卡配置工具", "通讯工具", "GPU 使能", "SDK日志等级", "详细", "警告", "错误",
        "导出相机日志",
        // Page "基础".
        " 图像显示设置", " 2D设置", " 3D设置", " 滤波", "硬件接口", "采集设置", " 功能设置", "管理员功能", "开发者功能",
        "TOF ROI", "RGB ROI", "相机参数组", "执行", "点云保存格式: ", "点云保存方式: ", "radius ", "radius",
        "常规（稀疏点云）", "常规（BINARY）", "主动取帧", "被动取帧", "1000000", "TRIPLE_FREQ_HDR", "从本地读取配置"})
    EXPECT_TRUE(sources.contains(QString::fromUtf8(text))) << text;
}

TEST(FormTexts, EveryVisibleTextComesFromTheTranslator) {
  WrappingTranslator wrapper;
  Installed installed(&wrapper);
  formtest::Form form;
  int wrapped = 0;
  for (const Text& t : visibleTexts(form.window)) {
    if (t.text.isEmpty()) continue;
    EXPECT_TRUE(t.text.startsWith(QString::fromUtf8("«")) && t.text.endsWith(QString::fromUtf8("»")))
        << t.owner.toStdString() << " " << t.kind.toStdString() << ": " << t.text.toStdString();
    ++wrapped;
  }
  EXPECT_GT(wrapped, 50);
  // The trees' placeholder headers are set at construction and never translated.
  for (QTreeWidget* tree : {form.ui.tree_camera, form.ui.tree_camera_prop}) {
    EXPECT_EQ(tree->headerItem()->text(0), QString("1"));
    EXPECT_EQ(tree->headerItem()->text(1), QString("2"));
  }
}

// Without a translator, the texts are the source texts; the combo-box items carry no data.
TEST(FormTexts, ComboItemsAreCreatedEmptyAndCaptionedByIndex) {
  formtest::Form form;
  QComboBox* combo = form.ui.comboBox_sdk_log;
  ASSERT_EQ(combo->count(), 3);
  for (int i = 0; i < combo->count(); ++i) EXPECT_FALSE(combo->itemData(i).isValid()) << i;
  EXPECT_EQ(combo->currentText(), QString::fromUtf8("详细"));
}


// Page "算法": its captions, items and tab titles are requested like the others; its combo-box items
// are created empty and captioned by index; the pallet presets start with no item and an empty text.
TEST(FormTextsPageAlgorithm, TextsAreRequestedAndItemsCaptionedByIndex) {
  {
    RecordingTranslator recorder;
    Installed installed(&recorder);
    formtest::Form form;
    QSet<QString> sources;
    for (const Call& call : recorder.calls) sources << call.source;
    for (const char* text :
         {" 工作模式", " 应用算法", " 算法版本", "未开启", "断开时关闭", "常开", "关闭", "避障算法", "托盘定位", "视觉定位",
          "避障算法2.0", "避障设置", " 显示车体", "相机角度Roll", "执行", "方形", "扇形", "避障高度上(z下)",
          "避障高度上(z上)", "R5扇形计算精度", "急停区", "减速区", "预警区", "Xmin", "-1500", "地面空洞检测：", "近端距离",
          "本地联动存图", "设备联动存图", "托盘识别设置", "托盘辅助视图", "项目名            ", "正装（线口朝上）",
          "denoise_radius", "恢复默认外参", "视觉定位设置", "相对外参 yaw", "显示/隐藏 地图", "导出地图", "算法视图"})
      EXPECT_TRUE(sources.contains(QString::fromUtf8(text))) << text;
  }
  formtest::Form form;
  for (QComboBox* combo : {form.ui.cmbWorkMode, form.ui.cmbInsideApp, form.ui.comboBox_obs_area_type,
                           form.ui.comboBox_orientaion}) {
    ASSERT_GT(combo->count(), 1) << combo->objectName().toStdString();
    for (int i = 0; i < combo->count(); ++i) EXPECT_FALSE(combo->itemData(i).isValid()) << i;
  }
  EXPECT_EQ(form.ui.cmbInsideApp->itemText(4), QString::fromUtf8("避障算法2.0"));
  EXPECT_EQ(form.ui.comboBox_pallet_quick->count(), 0);
  EXPECT_TRUE(form.ui.comboBox_pallet_quick->currentText().isEmpty());
}
// End of the block of page "算法".

}  // namespace
