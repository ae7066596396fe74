// The message log: line format, colours and level letters, repeats, the 255-line bound from many
// threads, the panel text, the lines Camlink's log gets, and the tips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "main_window.h"
#include "qz_camera_api.h"
#include "shell_support.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

namespace {

class ShellLog : public testing::Test {
 protected:
  // The constructor sends the camera API's info output to the log subfolder of this case's fresh
  // working folder and requires a 0 result, so UserLogLines(folder) reads only lines written by
  // this case. The destructor calls SqSetInfoOutput again with 3 and no path.
  ShellLog() { EXPECT_EQ(SqSetInfoOutput(0, false, (folder.path() + "/log/").toUtf8().constData(), 0), 0); }
  ~ShellLog() override { SqSetInfoOutput(3, false, nullptr, 0); }

  // Members are built in order, so the folder exists before the log. At teardown the log is
  // destroyed first and the folder last.
  WorkingFolder folder;
  MessageLog log;
};

// Identical texts merge into the newest line with an "X<count>" suffix, and that line takes the
// colour of the latest level: level 2 turns "abcX3" red as "abcX4". Level 7 gets an empty colour.
// The SDK log keeps one line per add, each showing the count at that moment and a level letter (I,
// E, or none for 7).
TEST_F(ShellLog, RepeatsMergeWithTheNewestLineAndKeepTheirCount) {
  for (int i = 0; i < 3; ++i) log.Add("abc", 0);
  EXPECT_EQ(log.Lines(), QStringList{"<font color = #FFFFFF >abcX3</font><br>"});
  log.Add("abc", 2);
  EXPECT_EQ(log.Lines(), QStringList{"<font color = #FF0000 >abcX4</font><br>"});
  log.Add("x", 7);
  EXPECT_EQ(log.Lines().back().toStdString(), "<font color = # >x</font><br>");
  const QStringList sdk = UserLogLines(folder);
  EXPECT_EQ(sdk, (QStringList{"#Iabc", "#IabcX2", "#IabcX3", "#EabcX4", "#x"}));
}

// Only an exact repeat of the newest line merges. "Value X5" twice becomes "Value X5X2", and the
// split "a","b","a" stays three lines. The panel holds HTML-escaped text while the SDK log gets
// the raw text.
TEST_F(ShellLog, NothingIsLostToASimilarLine) {
  const std::vector<std::pair<QStringList, QStringList>> cases = {
      {{"Device Opened", "Open"}, {"Device Opened", "Open"}},
      {{"abc", "font"}, {"abc", "font"}},
      {{"Value X5", "Value X5"}, {"Value X5X2"}},
      {{"a", "b", "a"}, {"a", "b", "a"}},
      {{"<b>&"}, {"&lt;b&gt;&amp;"}},
  };
  for (const auto& [texts, shown] : cases) {
    MessageLog lines;
    for (const QString& text : texts) lines.Add(text, -1);
    QStringList expected;
    for (const QString& text : shown) expected << "<font color = #12FF12 >" + text + "</font><br>";
    EXPECT_EQ(lines.Lines(), expected) << texts.join('|').toStdString();
  }
  EXPECT_EQ(UserLogLines(folder).back().toStdString(), "#G<b>&");
  MessageLog levels;
  const std::vector<std::pair<int, const char*>> styles = {{1, "FF6300"}, {-2, "FFFF00"}, {0, "FFFFFF"}};
  for (const auto& [level, colour] : styles) levels.Add(QString("level %1").arg(level), level);
  for (size_t i = 0; i < styles.size(); ++i) EXPECT_TRUE(levels.Lines()[int(i)].contains(styles[i].second));
  const QStringList sdk = UserLogLines(folder);
  EXPECT_EQ(sdk.mid(sdk.size() - 3), (QStringList{"#Wlevel 1", "#Ylevel -2", "#Ilevel 0"}));
}

// Pads to three digits, e.g. Msg(7) is "msg-007", which the \d{3} patterns below rely on.
QString Msg(int i) { return QString("msg-%1").arg(i, 3, 10, QChar('0')); }

// Four threads add 300 texts in turn, then four threads add at will; none is garbled and the bound holds.
TEST_F(ShellLog, FourThreadsAndTheBoundOf255) {
  // Turn counter: thread t adds text i only when next equals i, so the 300 adds happen in order
  // 0..299 across four threads.
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < 300; i += 4) {
        while (next.load() != i) std::this_thread::yield();
        log.Add(Msg(i), 0);
        next.store(i + 1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 255);
  // With a bound of 255, the oldest 45 of 300 are dropped, so line i holds Msg(45 + i).
  for (int i = 0; i < 255; ++i) EXPECT_EQ(lines[i], "<font color = #FFFFFF >" + Msg(45 + i) + "</font><br>");
  QString panel;
  // A request for 200 lines yields the newest 200 (Msg(100)..Msg(299)) joined, followed by "\r\n".
  ASSERT_TRUE(log.TryPanelText(200, &panel));
  QString expected;
  for (int i = 100; i < 300; ++i) expected += "<font color = #FFFFFF >" + Msg(i) + "</font><br>";
  EXPECT_EQ(panel, expected + "\r\n");

  MessageLog free_for_all;
  threads.clear();
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // No turn order here: the check is only that lines stay whole and distinct.
      for (int i = t; i < 300; i += 4) free_for_all.Add(Msg(i), 0);
    });
  }
  for (std::thread& thread : threads) thread.join();
  lines = free_for_all.Lines();
  ASSERT_EQ(lines.size(), 255);
  const QRegularExpression well_formed("^<font color = #FFFFFF >msg-\\d{3}</font><br>$");
  for (const QString& line : lines) EXPECT_TRUE(well_formed.match(line).hasMatch()) << line.toStdString();
  EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), 255);
  // The SDK log is not bound to 255 lines: both passes write all 300 texts each, giving 600.
  EXPECT_EQ(UserLogLines(folder).filter(QRegularExpression("^#Imsg-\\d{3}$")).size(), 600);
}

TEST_F(ShellLog, WindowDrawsTheNewestLinesAndTakesQueuedMessages) {
  MainWindow window;
  for (int i = 0; i < 300; ++i) window.AddMessageToLabel(Msg(i), 0);
  // The signal is emitted off the GUI thread, so it is queued and only arrives at processEvents.
  std::thread worker([&] { emit window.AddMessageToLabelS("from a worker", 2); });
  worker.join();
  QCoreApplication::processEvents();
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "ShowLog"));
  QString expected;
  // The panel shows the newest 200 lines: Msg(101)..Msg(299) plus the worker's red line.
  for (int i = 101; i < 300; ++i) expected += "<font color = #FFFFFF >" + Msg(i) + "</font><br>";
  expected += "<font color = #FF0000 >from a worker</font><br>\r\n";
  EXPECT_EQ(window.form()->info_listWidget->text(), expected);
  EXPECT_EQ(window.LogLines().size(), 255);
  EXPECT_TRUE(window.logTimer.isActive());
  EXPECT_EQ(window.logTimer.interval(), 200);
}

// While the parameter area shows a horizontal scroll bar, every panel tick widens the right dock by 1 px.
TEST_F(ShellLog, PanelTickWidensTheRightDockWhileTheParameterAreaScrollsSideways) {
  MainWindow window;
  Ui::MainWindow* form = window.form();
  form->dockWidget->show();  // the window starts with the parameter dock hidden
  window.show();
  // The tool tab that holds the parameter area is current.
  for (QWidget* page = form->scroll_param_widget; page != nullptr; page = page->parentWidget()) {
    if (form->tabWidget_tool->indexOf(page) >= 0) form->tabWidget_tool->setCurrentWidget(page);
  }
  form->scroll_param_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QCoreApplication::processEvents();
  ASSERT_TRUE(form->scroll_param_widget->horizontalScrollBar()->isVisible());
  const int width = form->dockWidget->width();
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "ShowLog"));
  // One panel tick while the horizontal bar shows raises the dock's minimum to its width plus 1.
  EXPECT_EQ(form->dockWidget->minimumWidth(), width + 1);
  form->scroll_param_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QCoreApplication::processEvents();
  const int minimum = form->dockWidget->minimumWidth();
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "ShowLog"));
  EXPECT_EQ(form->dockWidget->minimumWidth(), minimum);
}

TEST_F(ShellLog, TipsAreAnsweredThenLogged) {
  const unsigned char saved = UiLanguage;
  MainWindow window;
  struct Case {
    unsigned char language;
    bool warning;
    const char* title;
    const char* colour;
  };
  for (const Case& c : {Case{0, true, "Tips", "FF0000"}, Case{1, false, "提示", "FFFFFF"}}) {
    UiLanguage = c.language;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer answer;
    // The tip blocks in a modal box. This timer fires inside that box's event loop, records the
    // title and icon, and accepts the box.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        icon = box->icon();
        box->accept();
      }
    });
    answer.start(20);
    (c.warning ? ShowWarningTip : ShowInfoTip)(&window, "tip <text>");
    EXPECT_EQ(title.toStdString(), c.title);
    EXPECT_EQ(icon, c.warning ? QMessageBox::Warning : QMessageBox::Information);
    EXPECT_EQ(window.LogLines().back(), QString("<font color = #%1 >tip &lt;text&gt;</font><br>").arg(c.colour));
    // Without a different line in between, the next identical tip would merge into "tip <text>X2".
    window.AddMessageToLabel("between", 0);
  }
  // Restores the language that was in force before the case.
  UiLanguage = saved;
  WaitAndPumpEvents(&window, "test");
}

}  // namespace
