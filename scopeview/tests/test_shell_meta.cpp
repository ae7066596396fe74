// The viewer classes' meta objects: method order, kinds, access and signatures; meta casts of the
// link classes; the hand-registered types carried across threads; default-argument forms.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cloud_viewer.h"
#include "cloud_widget.h"
#include "dialog_test.h"
#include "form_inspect.h"
#include "image_saver.h"
#include "img_label.h"
#include "ip_configure_tool.h"
#include "links.h"
#include "main_window.h"
#include "protocol.h"
#include "vision_location_widgets.h"

namespace {

// "signal", "public slot" or "private slot", and the signature.
std::string Describe(const QMetaObject& meta, int local_index) {
  // Adds methodOffset so index 0 is the class's first own method. Access is read only for slots;
  // any remaining access counts as protected.
  const QMetaMethod method = meta.method(meta.methodOffset() + local_index);
  std::string kind = method.methodType() == QMetaMethod::Signal ? "signal"
                     : method.access() == QMetaMethod::Public   ? "public slot"
                     : method.access() == QMetaMethod::Private  ? "private slot"
                                                                : "protected slot";
  return kind + " " + method.methodSignature().toStdString();
}

// Counts only the methods the class itself declares, leaving out inherited ones.
int LocalMethodCount(const QMetaObject& meta) { return meta.methodCount() - meta.methodOffset(); }

struct MethodRow {
  const QMetaObject* meta;
  int index;
  const char* expected;
};

TEST(ShellMeta, MainWindowLayout) {
  const QMetaObject& meta = MainWindow::staticMetaObject;
  EXPECT_EQ(LocalMethodCount(meta), 98);
  EXPECT_EQ(meta.superClass(), &QMainWindow::staticMetaObject);
  // A default argument gets its own moc entry, so GroupChecked(int) at 19 is followed by
  // GroupChecked() at 20, and the same holds for ImgCollection and CloseDevice.
  const MethodRow rows[] = {
      {&meta, 0, "signal RefreshCameraTreeS()"},
      {&meta, 2, "signal CameraReconnectS(SqHandle)"},
      {&meta, 3, "signal TestModeExecuteS(int,int,double)"},
      {&meta, 4, "signal saveImageRequest(CameraPtr,Image_data_info)"},
      {&meta, 5, "public slot StatisNewXYData(float,float)"},
      {&meta, 6, "public slot SearchDevices()"},
      {&meta, 7, "private slot ShowImg()"},
      {&meta, 19, "private slot GroupChecked(int)"},
      {&meta, 20, "private slot GroupChecked()"},
      {&meta, 43, "private slot ImgCollection(QTreeWidgetItem*)"},
      {&meta, 44, "private slot ImgCollection()"},
      {&meta, 49, "private slot CloseDevice(QTreeWidgetItem*,bool)"},
      {&meta, 50, "private slot CloseDevice(QTreeWidgetItem*)"},
      {&meta, 51, "private slot ModifyIp(SqHandle,QString,QString,QString)"},
      {&meta, 83, "private slot on_comboBox_pallet_quick_currentIndexChanged(QString)"},
      {&meta, 97, "private slot TestModeExecute(int,int,double)"},
  };
  for (const auto& row : rows) EXPECT_EQ(Describe(*row.meta, row.index), row.expected) << row.index;
  // Indices 0–4 are signals, 5–6 public slots and the rest private. Only the two CloseDevice
  // entries return bool.
  for (int i = 0; i < 98; ++i) {
    const QMetaMethod method = meta.method(meta.methodOffset() + i);
    EXPECT_EQ(method.methodType() == QMetaMethod::Signal, i <= 4) << i;
    if (i >= 5) {
      EXPECT_EQ(method.access(), i <= 6 ? QMetaMethod::Public : QMetaMethod::Private) << i;
    }
    EXPECT_EQ(QByteArray(method.typeName()), QByteArray(i == 49 || i == 50 ? "bool" : "void")) << i;
  }
  const QList<QByteArray> names = meta.method(meta.methodOffset() + 3).parameterNames();
  EXPECT_EQ(names, (QList<QByteArray>{"cmd", "param", "val"}));
  // The class adds no properties, enums or class infos, and declares no invokable constructors.
  EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
  EXPECT_EQ(meta.enumeratorCount(), meta.enumeratorOffset());
  EXPECT_EQ(meta.classInfoCount(), meta.classInfoOffset());
  EXPECT_EQ(meta.constructorCount(), 0);
}

// setupUi binds every on_<object>_<signal> slot of the window to a widget of the form.
TEST(ShellMeta, EverySlotByNameFindsItsWidget) {
  // Collects Qt warnings during construction. connectSlotsByName warns "No matching signal" for
  // any on_ slot whose widget or signal it cannot find.
  formtest::WarningCapture capture;
  MainWindow window;
  EXPECT_TRUE(capture.warnings.filter("No matching signal").isEmpty()) << capture.warnings.join(QChar(10)).toStdString();
}

TEST(ShellMeta, OtherClassesLayout) {
  const MethodRow rows[] = {
      {&ImgLabel::staticMetaObject, 0, "signal SendXYonMat(float,float)"},
      {&ImgLabel::staticMetaObject, 2, "public slot RecvXYonMat(float,float)"},
      {&ImageSaver::staticMetaObject, 0, "signal finished()"},
      {&ImageSaver::staticMetaObject, 1, "public slot saveImage(CameraPtr,Image_data_info)"},
      {&IpConfigureTool::staticMetaObject, 0, "signal ChangeIpConfig(SqHandle,QString,QString,QString)"},
      {&IpConfigureTool::staticMetaObject, 7, "private slot on_treeWidget_itemDoubleClicked(QTreeWidgetItem*,int)"},
      {&DialogTest::staticMetaObject, 0, "private slot on_pushButton_doc_clicked()"},
      {&CloudViewer::staticMetaObject, 1, "signal PickPoint(std::string,PointT*)"},
      {&CloudViewer::staticMetaObject, 2, "signal ShowPointLine()"},
      {&CloudWidget::staticMetaObject, 4, "private slot PickPoint(std::string,ColorPoint*)"},
      {&CloudWidget::staticMetaObject, 14, "private slot ShowPointLine(std::string,ColorPoint*)"},
      {&CloudWidget::staticMetaObject, 15, "private slot ShowPointLine(std::string)"},
      {&CloudWidget::staticMetaObject, 16, "private slot ShowPointLine()"},
      {&VisionLocationWidgets::staticMetaObject, 0, "signal Repositioning()"},
      {&VisionLocationWidgets::staticMetaObject, 6, "private slot on_pushButton_send_relocation_clicked()"},
      {&Protocol::staticMetaObject, 9, "private slot on_comboBox_tcp_cli_currentIndexChanged(QString)"},
      {&Protocol::staticMetaObject, 58, "private slot CanCallBack(QzProtocol::Cb_type,QzProtocol::DataStu)"},
      {&TcpSever::staticMetaObject, 0, "signal CallBack(QzProtocol::Cb_type,QzProtocol::DataStu)"},
      {&Ftp::staticMetaObject, 2, "private slot DataCallBack(QzProtocol::Cb_type,QzProtocol::DataStu)"},
      {&ModbusTcpSlave::staticMetaObject, 1, "private slot SevCallBack(QzProtocol::Cb_type,QzProtocol::DataStu)"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Describe(*row.meta, row.index), row.expected) << row.meta->className() << " " << row.index;

  struct Count {
    const QMetaObject* meta;
    const QMetaObject* super;
    int methods;
  };
  const Count counts[] = {
      {&ImgLabel::staticMetaObject, &QMainWindow::staticMetaObject, 3},
      {&ImageSaver::staticMetaObject, &QObject::staticMetaObject, 2},
      {&IpConfigureTool::staticMetaObject, &QMainWindow::staticMetaObject, 8},
      {&DialogTest::staticMetaObject, &QDialog::staticMetaObject, 1},
      {&CloudViewer::staticMetaObject, &QMainWindow::staticMetaObject, 3},
      {&CloudWidget::staticMetaObject, &QDialog::staticMetaObject, 17},
      {&VisionLocationWidgets::staticMetaObject, &QMainWindow::staticMetaObject, 7},
      {&Protocol::staticMetaObject, &QDialog::staticMetaObject, 59},
      {&TcpSever::staticMetaObject, &QObject::staticMetaObject, 1},
      {&TcpClient::staticMetaObject, &QObject::staticMetaObject, 1},
      {&Udp::staticMetaObject, &QObject::staticMetaObject, 1},
      {&COM::staticMetaObject, &QObject::staticMetaObject, 1},
      {&CAN::staticMetaObject, &QObject::staticMetaObject, 1},
      {&Ftp::staticMetaObject, &QObject::staticMetaObject, 3},
      {&ModbusTcpPoll::staticMetaObject, &QObject::staticMetaObject, 2},
      {&ModbusRtuPoll::staticMetaObject, &QObject::staticMetaObject, 2},
      {&ModbusTcpSlave::staticMetaObject, &QObject::staticMetaObject, 2},
      {&ModbusRtuSlave::staticMetaObject, &QObject::staticMetaObject, 2},
  };
  // For each class: own method count, direct base, and no own properties.
  for (const auto& count : counts) {
    EXPECT_EQ(LocalMethodCount(*count.meta), count.methods) << count.meta->className();
    EXPECT_EQ(count.meta->superClass(), count.super) << count.meta->className();
    EXPECT_EQ(count.meta->propertyCount(), count.meta->propertyOffset()) << count.meta->className();
  }
}

TEST(ShellMeta, LinkClassesAnswerTheirMixInOnly) {
  ModbusTcpSlave tcp_slave;
  ModbusRtuSlave rtu_slave;
  ModbusTcpPoll tcp_poll;
  ModbusRtuPoll rtu_poll;
  TcpSever server;
  // qt_metacast returns the address of the mix-in base subobject, which can differ from the
  // object's address, so the expectation casts through that base.
  EXPECT_EQ(tcp_slave.qt_metacast("QzProtocol::ModbusSlave"),
            static_cast<void*>(static_cast<QzProtocol::ModbusSlave*>(&tcp_slave)));
  EXPECT_EQ(rtu_slave.qt_metacast("QzProtocol::ModbusSlave"),
            static_cast<void*>(static_cast<QzProtocol::ModbusSlave*>(&rtu_slave)));
  EXPECT_EQ(tcp_poll.qt_metacast("QzProtocol::ModbusPoll"),
            static_cast<void*>(static_cast<QzProtocol::ModbusPoll*>(&tcp_poll)));
  EXPECT_EQ(rtu_poll.qt_metacast("QzProtocol::ModbusPoll"),
            static_cast<void*>(static_cast<QzProtocol::ModbusPoll*>(&rtu_poll)));
  // The name QzProtocol::Link is not answered by any class checked here, and TcpSever answers none
  // of the three names.
  EXPECT_EQ(tcp_slave.qt_metacast("QzProtocol::Link"), nullptr);
  EXPECT_EQ(server.qt_metacast("QzProtocol::ModbusSlave"), nullptr);
  EXPECT_EQ(server.qt_metacast("QzProtocol::ModbusPoll"), nullptr);
  EXPECT_EQ(server.qt_metacast("QzProtocol::Link"), nullptr);
}

// A link's events reach the dialog's side through its virtual CallBack, which is the signal.
TEST(ShellMeta, RawCallBackEmitsTheSignal) {
  Protocol dialog("127.0.0.1", 9000);  // registers the event types
  TcpSever server;
  QSignalSpy spy(&server, &TcpSever::CallBack);
  // Calls through the raw base's callbackTarget. The spy shows this reaches the Qt signal once.
  QzProtocol::RawTcpSever* raw = &server;
  raw->callbackTarget->CallBack(QzProtocol::CB_OPENED, {"a", "b"});
  ASSERT_EQ(spy.count(), 1);
  // Argument 1 of the signal is the DataStu pair; its second member is the "b" that was passed in.
  EXPECT_EQ(spy.at(0).at(1).value<QzProtocol::DataStu>().second, "b");
}

// Lives on the GUI thread and serves as the connection context, so the lambdas below run there.
class Receiver : public QObject {
 public:
  std::vector<qulonglong> handles;
  std::vector<std::string> texts;
  std::vector<bool> on_gui_thread;
};

TEST(ShellMeta, RegisteredTypesCrossThreads) {
  MainWindow window;
  // SqHandle is registered under the ULongLong type id. The other names only need some
  // registration to be queued.
  EXPECT_EQ(QMetaType::type("SqHandle"), static_cast<int>(QMetaType::ULongLong));
  for (const char* name : {"CameraPtr", "Image_data_info", "CalibType", "std::string"})
    EXPECT_NE(QMetaType::type(name), 0) << name;

  Receiver receiver;
  QObject::connect(&window, &MainWindow::CameraReconnectS, &receiver, [&receiver](SqHandle handle) {
    receiver.handles.push_back(handle);
    receiver.on_gui_thread.push_back(QThread::currentThread() == qApp->thread());
  });
  // The emit happens on another thread, so the connection is queued: nothing arrives until
  // processEvents, and the 64-bit handle arrives intact.
  std::thread([&window] { emit window.CameraReconnectS(0x001A2B3C4D5EULL); }).join();
  EXPECT_TRUE(receiver.handles.empty()) << "delivered on the emitting thread";
  QCoreApplication::processEvents();
  ASSERT_EQ(receiver.handles.size(), 1u);
  EXPECT_EQ(receiver.handles[0], 0x001A2B3C4D5EULL);
  EXPECT_TRUE(receiver.on_gui_thread[0]);

  // Constructing the dialog registers the two protocol types that the queued Udp signal needs.
  Protocol dialog("127.0.0.1", 9000);
  for (const char* name : {"QzProtocol::DataStu", "QzProtocol::Cb_type"})
    EXPECT_NE(QMetaType::type(name), 0) << name;
  Udp link;
  QObject::connect(&link, &Udp::CallBack, &receiver,
                   [&receiver](QzProtocol::Cb_type type, QzProtocol::DataStu data) {
                     receiver.texts.push_back(std::to_string(type) + ":" + data.first + ":" + data.second);
                   });
  std::thread([&link] { emit link.CallBack(QzProtocol::CB_RECEIVED, {"10.0.0.1:5", "bytes"}); }).join();
  EXPECT_TRUE(receiver.texts.empty());
  QCoreApplication::processEvents();
  // The text is the callback type as a number, then both strings of the pair.
  EXPECT_EQ(receiver.texts, (std::vector<std::string>{"5:10.0.0.1:5:bytes"}));
}

// Records what the default-argument forms hand to the full slots.
class ProbeMainWindow : public MainWindow {
 public:
  std::vector<std::string> calls;

 private:
  // These override the viewer's virtual slots, so a call through a default-argument entry is
  // recorded here.
  void GroupChecked(int num) override { calls.push_back("GroupChecked " + std::to_string(num)); }
  void ImgCollection(QTreeWidgetItem* item) override {
    calls.push_back(std::string("ImgCollection ") + (item == nullptr ? "null" : "item"));
  }
  bool CloseDevice(QTreeWidgetItem* item, bool is_shutdown) override {
    calls.push_back(std::string("CloseDevice ") + (item == nullptr ? "null " : "item ") +
                    (is_shutdown ? "true" : "false"));
    return true;
  }
  void SetSquareObstacle() override { calls.push_back("square"); }
  void SetSectorObstacle() override { calls.push_back("sector"); }
  void SetSquareFreeObstacle() override { calls.push_back("free"); }
};

TEST(ShellMeta, DefaultArgumentFormsRunTheFullSlot) {
  ProbeMainWindow window;
  // Invoking by name without arguments selects the default-argument entries. The recorded values
  // show the defaults: 0 for num, null for item, false for is_shutdown.
  EXPECT_TRUE(QMetaObject::invokeMethod(&window, "GroupChecked"));
  EXPECT_TRUE(QMetaObject::invokeMethod(&window, "ImgCollection"));
  bool closed = false;
  EXPECT_TRUE(QMetaObject::invokeMethod(&window, "CloseDevice", Q_RETURN_ARG(bool, closed),
                                        Q_ARG(QTreeWidgetItem*, nullptr)));
  // closed comes from the override's return value, passed back through Q_RETURN_ARG.
  EXPECT_TRUE(closed);
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"GroupChecked 0", "ImgCollection null", "CloseDevice null false"}));
}

TEST(ShellMeta, CommonObstacleFollowsTheZoneShape) {
  ProbeMainWindow window;
  QComboBox* shape = window.form()->comboBox_obs_area_type;
  shape->addItem("free");  // the form has two shapes; the shell reaches the third
  // Indices 0, 1 and 2 choose square, sector and free. Index -1 (no selection) calls none, so
  // three calls are expected.
  for (int index : {0, 1, 2, -1}) {
    shape->setCurrentIndex(index);
    QMetaObject::invokeMethod(&window, "SetCommonObstacle");
  }
  EXPECT_EQ(window.calls, (std::vector<std::string>{"square", "sector", "free"}));
}

TEST(ShellMeta, SaveRequestReachesTheSaverThreadAsItsOwnCopy) {
  MainWindow window;
  QThread thread;
  ImageSaver saver;
  // The lambda's context is the saver, so it runs on the saver thread. The queued call copies the
  // request when emit is called.
  saver.moveToThread(&thread);
  thread.start();
  std::vector<Image_data_info> seen;
  std::vector<bool> on_saver_thread;
  QObject::connect(&window, &MainWindow::saveImageRequest, &saver,
                   [&](CameraPtr, Image_data_info info) {
                     seen.push_back(info);
                     on_saver_thread.push_back(QThread::currentThread() == &thread);
                   });
  Image_data_info request;
  request.save_count = 1;
  request.save_depth = true;
  request.cloud_info.path = "a.pcd";
  emit window.saveImageRequest(CameraPtr(), request);
  // Changed after the emit; the handler still sees "a.pcd" because it got a copy.
  request.cloud_info.path = "changed";
  // Queued calls run in order: once this one has run, the request has been handled.
  QMetaObject::invokeMethod(&saver, [] {}, Qt::BlockingQueuedConnection);
  // Stops the saver thread and waits up to 10 s before the records are read.
  thread.quit();
  ASSERT_TRUE(thread.wait(10000));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(on_saver_thread[0]);
  EXPECT_EQ(seen[0].cloud_info.path, "a.pcd");
  EXPECT_TRUE(seen[0].save_depth);
}

}  // namespace
