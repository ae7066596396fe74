// The viewer's main window: the form with its behaviour. The declaration order of the signals and
// slots is the window's meta-object layout, which connections by name and index rely on; keep it.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <opencv2/core/mat.hpp>

#include <QThread>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "message_log.h"
#include "viewer_types.h"

class ImgLabel;
class QPushButton;
class QThread;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QTreeWidgetItem;
class CloudViewer;
class ImgLabel;
class VisionLocationWidgets;
// The window's own objects.
class CloudViewer;
class CloudWidget;
class DialogTest;
class ImageSaver;
class IpConfigureTool;
class Protocol;
class QMouseEvent;
namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  Ui::MainWindow* form() const { return ui_; }

  // Adds a line to the message log and Camlink's log; any thread, touches no widget.
  void AddMessageToLabel(const QString& text, int level);
  // The message lines, oldest first.
  QStringList LogLines() const { return messageLog_.Lines(); }

  int logMaxShown = 200;     // newest lines the message panel shows
  bool logFollowEnd = true;  // the message panel follows its end; the scroll bar's tracker sets it
  QTimer logTimer;           // draws the message panel every 200 ms

  // Obstacle and calibration operations of the 3-D view's side.
  void ShowObstaclePanel(bool show);
  bool ApplyObstacleConfig();
  void ReadObstacleConfig(bool from_camera);
  void LoadLocalObstacleConfig();
  void RunExtrinsicCalibration();

  // Pallet, vision-location and developer-test operations of the camera-application tools.
  void ShowPalletPanel(bool show);
  void ShowVisionLocationPanel(bool show);
  void SetBuildMap(bool on);
  void EnableLocation(bool on);
  void ReadPalletConfig();
  void ResetPalletForm();
  void ApplyPalletConfig();
  void ApplyVisionConfig();
  void ReadVisionConfig();
  void UploadMapFile();
  void ExportBuildMapData();
  void TeachFar();
  void TeachNear();
  void ShowTeachInstructions();
  void ShowPalletView(const cv::Mat& xyz);
  void SendSimulatedOdom();
  void StartTestServer();

  bool simulationActive = false;
  bool mappingActive = false;
  bool locationActive = false;
  QString currentMapName;
  std::array<float, 3> laserExtrinsic{};  // x, y, yaw in degrees
  pcl::PointCloud<pcl::PointXYZRGB> palletViewCloud;
  cv::Mat palletViewImage;
  std::unique_ptr<VisionLocationWidgets> visionLocation;

  // ---- construction, device list and window frame
  bool InitApi();
  void InitView();
  void ConnectSignals();
  // Body of one device search (on its own thread): fills deviceMap, then emits RefreshCameraTreeS.
  void DeviceSearchThread();
  // Rebuilds the device tree from deviceMap (GUI thread, after each search).
  void RefreshCameraTree();
  // Places the view in the image grid or takes it out.
  void ArrangeViews(QWidget* view, bool show);
  // Whether a running process has the program name (its command name or the base name of its program).
  static bool IsProcessRunning(const QString& name);
  // The device item of a handle, or nullptr.
  QTreeWidgetItem* DeviceItem(SqHandle handle) const;
  static constexpr int kHandleRole = 257;  // item data: the device's handle

  std::unordered_map<int, QObject*> paramLabelMap;  // feature id -> its caption label
  SqHandle currentHandle = 0;
  ImgLabel* depthView = nullptr;
  ImgLabel* ampView = nullptr;
  ImgLabel* rgbView = nullptr;
  CloudViewer* cloudViewer = nullptr;
  std::map<SqHandle, CameraPtr> cameraMap;
  int accessLevel = 1;
  int cloudFps = 1;

  // Live display.
  void CreateImageView(ImgLabel*& view, const QString& tip);
  QList<QWidget*> gridViews_;  // the views shown in the image grid, in the order they were shown
  int lastObstacleIo = 0;    // output word of "GetObstacleIO" last seen with the linkage on
  bool displayLock = false;  // a ShowImg tick runs (GUI thread): a nested tick returns at once
  cv::Mat lastXyzImage;      // XYZ image of the last fetch, reused until the cloud interval passes
  SqHandle lastXyzHandle = 0;  // the camera of lastXyzImage

  // Image saving, IP tool, about dialog, language and help.
  std::map<QTreeWidgetItem*, QPushButton*> buttonMap;
  bool restartPending = false;
  // Since when restartPending is set, and the address an IP change gave the camera: the fast search
  // ends once the camera is listed there, or after 30 s without it.
  QElapsedTimer restartClock_;
  QString restartAddress_;
  ImageSaver* imageSaver = nullptr;
  QThread saverThread;  // the image saver's thread, started by the constructor
  IpConfigureTool* ipTool = nullptr;
  DialogTest* aboutDialog = nullptr;
  Protocol* protocolDialog = nullptr;
  CloudWidget* cloudWidget = nullptr;
  int continuousSaves = 0;        // continuous save requests emitted and not yet finished
  uint32_t continuousSeen = 0;    // continuous saves whose end onSavingFinished has taken
  void ApplyLanguage();
  void ShowDeviceInfo();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QMenu* infoMenu = nullptr;
  QMenu* deviceMenu = nullptr;
  int firstOpenPending = 1;
  // The access switch, the groups and the tool pages.
  void ToggleGroup(int num, QLabel* caption, QWidget* group);
  // Shown/hidden state of every group number, as the form is built (all shown); numbers without a
  // group keep theirs. Each window has its own: its form starts with every group shown.
  std::array<bool, 40> groupShown_ = [] {
    std::array<bool, 40> all{};
    all.fill(true);
    return all;
  }();
  void AddMenuAction(QWidget* menu, const char* text, int id);
  static std::string CameraModelName(int device_type);
  void AddDeviceInfoRow(const QString& caption, const char* value);
  // The depth-filter form.
  void ReadFilterConfig(QString text, bool refresh);
  // The panels, refilled from the current camera.
  bool FillCheckBox(QCheckBox* box, int id, bool enable, bool refresh);
  float FillDoubleSpinBox(QDoubleSpinBox* box, int id, bool refresh);
  int FillSpinBox(QSpinBox* box, int id, bool enable, bool refresh);
  int FillComboBox(QComboBox* box, int id, bool enable, int item_list, int offset, bool refresh);
  int FillComboBoxByText(QComboBox* box, int id, bool enable);
  QString FillLineEdit(QLineEdit* edit, int id);
  bool RereadFeatures(const std::vector<int>& ids);
  void RefreshParameterPanels(bool refresh);
  void RefreshDevicePanels(bool refresh);
  void RefreshDeviceState();
  // The current camera (open or not), or null.
  CameraPtr CurrentCamera() const;
  // The edit lock of the parameter slots: a busy flag of the GUI thread, tried and never waited for.
  bool editBusy = false;

  // Construction, device list and window frame.
  // Written by the search thread only while searchTimer is stopped, read by the GUI thread after the
  // search; both under deviceMapLock (the queued signal between them is a hand-off the thread checker
  // cannot see inside Qt).
  std::map<SqHandle, QzDeviceInfo> deviceMap;
  std::mutex deviceMapLock;
  bool developerModeRunning = true;  // the developer test server may announce its end
  int imageFps = 1;
  QTimer searchTimer;
  QTimer displayTimer;
  bool openBusy = false;  // one open at a time (GUI thread only; tried, never waited for)
  QThread* testServerThread = nullptr;
  Image_data_info saveRequest;
  int32_t testServerSocket = 0;
  int32_t testClientSocket = 0;

 protected:
  // The frameless window moves and resizes itself.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 public:

 signals:
  void RefreshCameraTreeS();
  void AddMessageToLabelS(QString, int);
  void CameraReconnectS(SqHandle handle);
  void TestModeExecuteS(int cmd, int param, double val);
  void saveImageRequest(CameraPtr devi, Image_data_info image_info);

 public slots:
  void StatisNewXYData(float x, float y);
  void SearchDevices();

 private slots:
  void ShowImg();
  void ShowLog();
  void ImgSave();
  void ImgMultiSave();
  void onSavingFinished();
  void MenuAction();
  void MainButton();
  void edit_image_ctrl();
  void on_qz_min_clicked();
  void on_qz_max_clicked();
  void on_qz_help_clicked();
  void on_qz_close_clicked();
  virtual void GroupChecked(int num = 0);
  void on_pushButton_dir_clicked();
  void OpenDevice(QTreeWidgetItem*);
  void MenuPopup(QPoint pos);
  void on_pushButton_netcfg_clicked();
  void CameraReconnect(SqHandle handle);
  void on_pushButton_language_clicked();
  void on_toolButton_dev_info_clicked();
  void on_pushButton_protocol_clicked();
  void on_pushButton_map_show_clicked();
  void on_pushButton_ip_config_clicked();
  void on_pushButton_wireshark_clicked();
  void on_pushButton_load_cloud_clicked();
  void on_show_camera_stl_stateChanged(int);
  void on_pushButton_switch_admin_clicked();
  void on_checkBox_preserve_frames_clicked();
  void on_toolButton_set_dock_show_clicked();
  void on_toolButton_set_dock_show_left_clicked();
  void on_toolButton_ctrl_img_info_clicked();
  void on_toolButton_ctrl_img_data_clicked();
  void on_toolButton_ctrl_cam_avg_clicked();
  void on_spinBox_2d_fps_valueChanged(int val);
  void on_spinBox_3d_fps_valueChanged(int val);
  virtual void ImgCollection(QTreeWidgetItem* item = nullptr);
  void on_comboBox_sdk_log_currentIndexChanged(int val);
  void on_comboBox_save_mode_currentIndexChanged(int val);
  void on_comboBox_save_type_currentIndexChanged(int val);
  void SwitchDevice(QTreeWidgetItem* i, QTreeWidgetItem* d);
  virtual bool CloseDevice(QTreeWidgetItem* item, bool is_shutdown = false);
  void ModifyIp(SqHandle handle, QString ip, QString mask, QString gateway);
  void on_checkBox_gpu_enable_clicked();
  void on_pushButton_collect_once_clicked();
  void PushButton_clicked();
  void SpinBox_editingFinished();
  void LineEdit_editingFinished();
  void DbSpinBox_editingFinished();
  void CheckBox_clicked(int value);
  void ComboBox_currentIndexChanged(int val);
  void filter_value_changed();
  void on_show_device_list_clicked();
  void on_show_message_info_clicked();
  void on_checkDepthImg_clicked();
  void on_checkRgb_clicked();
  void on_checkTofPoint_clicked();
  void on_checkAmpImg_clicked();
  void on_vtk_strong_clicked();
  void ChangeCloudViewer();
  void Repositioning();
  void on_checkBox_vision_local_stateChanged(int val);
  void set_camera_pose();
  virtual void SetSquareObstacle();
  virtual void SetSquareFreeObstacle();
  virtual void SetSectorObstacle();
  void SetCommonObstacle();
  void CheckSectorObstacle();
  void on_checkBox_show_agv_stateChanged(int status);
  void on_spinBox_obs_index_valueChanged(int);
  void on_checkBox_ob_semantics_stateChanged(int status);
  void on_checkBox_ob_simple_output_stateChanged(int status);
  void on_checkBox_ob_none_semantic_cluster_output_stateChanged(int status);
  void on_comboBox_obs_area_type_currentIndexChanged(int val);
  void on_comboBox_pallet_quick_currentIndexChanged(QString text);
  void on_checkBox_enhanced_detection_stateChanged(int status);
  void on_checkBox_semantics_output_stateChanged(int status);
  void on_doubleSpinBox_forklift_2d_enhance_minx_valueChanged(double value);
  void on_doubleSpinBox_forklift_2d_enhance_maxx_valueChanged(double value);
  void on_doubleSpinBox_forklift_2d_enhance_miny_valueChanged(double value);
  void on_doubleSpinBox_forklift_2d_enhance_maxy_valueChanged(double value);
  void on_hole_checkBox_stateChanged(int status);
  void on_hole_doubleSpinBox_FarD_valueChanged(double value);
  void on_hole_doubleSpinBox_NeaD_valueChanged(double value);
  void on_hole_doubleSpinBox_HafD_valueChanged(double value);
  void on_hole_doubleSpinBox_Res_valueChanged(double value);
  void on_hole_doubleSpinBox_HalTh_valueChanged(double value);
  void on_hole_doubleSpinBox_MinTh_valueChanged(double value);
  void TestModeExecute(int cmd, int param, double val);

 private:
  friend struct MainWindowProbe;  // the tests' seam into the private slots
  Ui::MainWindow* ui_;
  MessageLog messageLog_;

  // Access levels, filters, panels and editors: helpers of their own files.
  void ApplyAccessLevel();
  void ShowCaption(int id, bool shown);
  void ApplyDepthRange();
  void FollowFilterMode();
  void FollowApplicationMode();
  void FollowTriggerMode();
  void ShowObstacle2Rows(int mode);  // the rows of the second obstacle application, by mode 1 or 4
  void ReadRegister();
  void WriteRegister();
  bool BeginEdit(CameraPtr* camera);
  void EndEdit();
  // ---- parameter push buttons
  void RunButtonAction(const QString& name, const CameraPtr& camera);
  void StopStreamFirst(const CameraPtr& camera);
  void TakeCameraOffline(const CameraPtr& camera);
  void ShowCalibrationParams(const CameraPtr& camera);
  void ShowIoStatus(const CameraPtr& camera);
  void RestartCamera(const CameraPtr& camera);
  void FactoryReset(const CameraPtr& camera);
  void UpgradeFirmware(const CameraPtr& camera);
  void LoadLocalFilterFile(const CameraPtr& camera);
  void SaveRawImage(const CameraPtr& camera);
  void SoftwareTrigger(const CameraPtr& camera);
  void ParameterGroup(const CameraPtr& camera, bool save);
  void ParameterFile(const CameraPtr& camera, bool save);
  // ---- construction, device list and window frame
  // The running or last device search; joined before the next one and before the window goes.
  std::thread searchThread_;
  bool shuttingDown_ = false;
};
