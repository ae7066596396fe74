// Form conventions: the window-wide sheet, the right dock's control style and scroll bars, the top and
// left docks' sheets, the one font of the form, and sheets that Qt parses without complaint.
#include <QTest>

#include <gtest/gtest.h>

#include "form_inspect.h"

namespace {

using formtest::rules;

// The rules appear in the sheet in this order (other rules may stand between them).
void expectInOrder(const QString& sheet, const QStringList& expected) {
  // Each expected rule is searched for starting just past the previous match, so the rules must
  // keep the given order but may have others between them. A rule that is missing fails once and
  // leaves the search position where it was, so the rules after it are still checked. Example:
  // actual [a, x, b] and expected [a, b] find a at 0, then b at 2 by searching from 1.
  const QStringList actual = rules(sheet);
  int at = 0;
  for (const QString& rule : expected) {
    // indexOf returns -1 when the rule does not occur at or after position at, which the next
    // expectation reports.
    const int found = actual.indexOf(rule, at);
    EXPECT_GE(found, 0) << rule.toStdString() << " not found (in this order) in\n" << sheet.toStdString();
    if (found >= 0) at = found + 1;
  }
}

// The whole list is compared with EXPECT_EQ, so a changed order, an extra rule or a missing rule
// fails, unlike the ordered checks that allow rules in between.
TEST(FormSheets, WindowWideRules) {
  formtest::Form form;
  EXPECT_EQ(rules(form.window.styleSheet()),
            QStringList({"QWidget#MainWindow{border-width:1px;border-style:solid;border-color:rgb(0, 122, 204);}",
                         "#widget_base,#widget_img,#widget_dynamic_info,#widget_img_data,#widget_param_info,"
                         "#widget_nop2{border:1px solid;}",
                         "QScrollBar:vertical{max-width:10px;}", "QScrollBar:horizontal{max-height:10px;}",
                         "QMainWindow::separator{width:0px;height:0px;margin:0px;padding:0px;}"}));
}

// Only order and presence are checked here, so other rules may be added between these without
// failing.
TEST(FormSheets, ControlStyleOfTheRightDockInOrder) {
  formtest::Form form;
  expectInOrder(form.ui.dockWidgetContents->styleSheet(),
                {"QWidget{background-color:#222222;border:0px solid blue;color:#BEBEBE;}",
                 "#widget_tool_main{background-color:#23262E;}",
                 "QSpinBox::disabled{background-color:#7d7d7d;}",
                 "QSpinBox{background-color:transparent;border:1px solid #6D6E6E;}",
                 "QSpinBox:focus{border:1px solid #1D63FF;}",
                 "QSpinBox::up-button{border-image:url(./res/add.png);}",
                 "QSpinBox::up-button:pressed{margin-top:3px;}",
                 "QSpinBox::down-button{border-image:url(./res/reduce.png);}",
                 "QSpinBox::down-button:pressed{margin-bottom:3px;}",
                 "QPushButton{border-radius:1px;border:2px solid #474e5e;background-color:rgb(71,78,94);color:#FFFFFF;}",
                 "QPushButton:pressed{background-color:rgb(12,152,212);}",
                 "QPushButton:hover{border:2px solid #0c98dc;}",
                 "QPushButton::disabled{background-color:#7d7d7d;}",
                 "QDoubleSpinBox::disabled{background-color:#7d7d7d;}",
                 "QDoubleSpinBox{background-color:transparent;border:1px solid #BEBEBE;}",
                 "QDoubleSpinBox:focus{border:1px solid #1D63FF;}",
                 "QDoubleSpinBox::up-button{border-image:url(./res/add.png);}",
                 "QDoubleSpinBox::down-button{border-image:url(./res/reduce.png);}",
                 "QLabel{background-color:transparent;}",
                 "QLineEdit::disabled{background-color:#7d7d7d;}",
                 "QLineEdit{border-radius:1px;border:1px solid #BEBEBE;}",
                 "QLineEdit:focus{border:1px solid #0c98dc;}",
                 "QCheckBox::indicator::checked{border-image:url(./res/checked.png);width:33px;height:18px;}",
                 "QCheckBox::indicator::unchecked{border-image:url(./res/unchecked.png);width:33px;height:18px;}",
                 "QCheckBox::indicator::unchecked::disabled{border-image:url(./res/disuncheck.png);width:33px;"
                 "height:18px;}",
                 "QCheckBox::indicator::checked::disabled{border-image:url(./res/discheck.png);width:33px;"
                 "height:18px;}",
                 "QComboBox{border:1px solid #6d6e6e;background-color:transparent;}",
                 "QComboBox::drop-down{border-image:url(./res/down.png);}",
                 "QComboBox QAbstractItemView{border:1px solid #6D6E6E;selection-background-color:#1D63FF;"
                 "outline:0px;}",
                 "QComboBox::disabled{background-color:#7d7d7d;}"});
  // The preset strip carries the same push-button rules after its own frame.
  expectInOrder(form.ui.widget_cloud_ctrl->styleSheet(),
                {"#widget_cloud_ctrl{border: 1px solid #0c98dc;border-radius: 4px;background-color:#222222;}",
                 "QPushButton{border-radius:1px;border:2px solid #474e5e;background-color:rgb(71,78,94);color:#FFFFFF;}",
                 "QPushButton:pressed{background-color:rgb(12,152,212);}",
                 "QPushButton:hover{border:2px solid #0c98dc;}",
                 "QPushButton::disabled{background-color:#7d7d7d;}"});
}

TEST(FormSheets, ScrollBarsOfTheRightDock) {
  formtest::Form form;
  const QString sheet = form.ui.dockWidget->styleSheet();
  // value(0) gives an empty string when the sheet has no rules, so an empty sheet fails as a
  // mismatch instead of reading past the end of the list.
  EXPECT_EQ(rules(sheet).value(0), QString("#dockWidget::separator{width:0px;height:0px;margin:2px;padding:0px;}"));
  // Both orientations are built from one template, so the two lists differ only in the orientation
  // word; the line rules carry height:0px for the horizontal bar as well.
  for (const char* o : {"vertical", "horizontal"}) {
    const QString x = QString::fromLatin1(o);
    expectInOrder(sheet, {"QScrollBar:" + x + "{background:transparent;padding-top:0px;padding-bottom:0px;}",
                          "QScrollBar::handle:" + x + "{background:#7d7d7d;border-radius:5px;}",
                          "QScrollBar::handle:" + x + ":hover{background:#0f9fdf;}",
                          "QScrollBar::sub-line:" + x + "{background:transparent;height:0px;}",
                          "QScrollBar::add-line:" + x + "{background:transparent;height:0px;}",
                          "QScrollBar::add-page:" + x +
                              "{background:#44464b;border-bottom-left-radius:5px;border-bottom-right-radius:5px;}",
                          "QScrollBar::sub-page:" + x +
                              "{background:#44464b;border-top-left-radius:5px;border-top-right-radius:5px;}"});
  }
}

// The top and left docks mix both kinds of check: the widget and scrollArea_2 sheets may hold
// extra rules, while widget_base and btn_refresh must match exactly.
TEST(FormSheets, TopAndLeftDocks) {
  formtest::Form form;
  expectInOrder(form.ui.widget->styleSheet(),
                {"#widget_2,#widget_5{background-color:#373c47}",
                 "QPushButton{border-radius: 1px;background-color:transparent;color:#FFFFFF;}",
                 "QPushButton:hover{border:1px solid #0c98dc;}",
                 "QCheckBox{background-color:transparent;color:#FFFFFF}",
                 "QCheckBox::indicator{background-color:transparent;color:#FFFFFF}",
                 "QCheckBox::indicator:unchecked{image:url(./res/normal/checkbox.png);}",
                 "QCheckBox::indicator:unchecked:hover{image:url(./res/over/checkbox.png);}",
                 "QCheckBox::indicator:checked{image:url(./res/click/checkbox.png);}",
                 "QCheckBox::indicator:checked:hover{image:url(./res/over/checkbox.png);}",
                 "QCheckBox:!enabled{color:#777747}"});
  // Exact list: any rule added to the left dock's base sheet breaks this expectation.
  EXPECT_EQ(rules(form.ui.widget_base->styleSheet()),
            QStringList({"QWidget{border:0px solid blue;background-color:rgb(27,29,33);color:white;}",
                         "QLabel{background-color:transparent;}",
                         "#widget_3,#widget_message,#widget_8{border-image:url(./res/group_show.png);}",
                         "QToolButton{background-color:transparent;}"}));
  // The hover rule must follow the plain rule; the two differ only in their image.
  EXPECT_EQ(rules(form.ui.btn_refresh->styleSheet()),
            QStringList({"#btn_refresh{border-image:url(./res/refresh.png); background-color:transparent;}",
                         "#btn_refresh:hover{border-image:url(./res/refresh2.png);background-color:transparent;}"}));
  // Only the horizontal scroll bar of scrollArea_2 is styled here; its handle is drawn in #0c98dc
  // at a height of 7 px.
  expectInOrder(form.ui.scrollArea_2->styleSheet(),
                {"QScrollBar:horizontal{background:transparent;height:7px;}",
                 "QScrollBar::handle:horizontal{background:#0c98dc;height:7px;}",
                 "QScrollBar::add-line:horizontal{background:transparent;}",
                 "QScrollBar::sub-line:horizontal{background:transparent;}",
                 "QScrollBar::add-page:horizontal{background:transparent;height:7px;}",
                 "QScrollBar::sub-page:horizontal{background:transparent;height:7px;}"});
}

TEST(FormSheets, FirstPageCaptionsAndFrame) {
  formtest::Form form;
  // One rule names eight caption labels and gives them group_hide.png; the second gives the page
  // its background colour and rounded top corners. Nothing else may stand in this sheet.
  EXPECT_EQ(rules(form.ui.scrollAreaWidgetContents_3->styleSheet()),
            QStringList({"#label_164,#label_0,#label_22,#label_,#label_1,#label_23,#label_128,#label_24{"
                         "border-image:url(./res/group_hide.png);color:#FFFFFF}",
                         "#scrollAreaWidgetContents_3{background-color:#222222;border-top-left-radius: 8px;"
                         "border-top-right-radius: 8px;}"}));
}

// The form sets one font, Arial 8 pt, on four widgets; all others take the application's.
TEST(FormSheets, ArialOnFourWidgetsOnly) {
  formtest::Form form;
  QStringList withFont;
  // Children inherit a font without being marked as setting one.
  for (QWidget* widget : form.window.findChildren<QWidget*>())
    if (widget->testAttribute(Qt::WA_SetFont)) withFont << widget->objectName();
  // findChildren gives no fixed order, so the names are sorted before they are compared with the
  // sorted expected list.
  withFont.sort();
  EXPECT_EQ(withFont, QStringList({"btn_refresh", "scrollArea", "widget_3", "widget_img"}));
  // The cast gives the braced list a single element type, QWidget*, so that it can be iterated.
  for (QWidget* widget : {static_cast<QWidget*>(form.ui.widget_img), static_cast<QWidget*>(form.ui.scrollArea),
                          static_cast<QWidget*>(form.ui.widget_3), static_cast<QWidget*>(form.ui.btn_refresh)}) {
    // QFont::family returns the family that was asked for, not the one drawn; the one actually
    // used is checked through QFontInfo in the screen test.
    EXPECT_EQ(widget->font().family(), QString("Arial"));
    EXPECT_EQ(widget->font().pointSize(), 8);
  }
}

// Qt parses every sheet (it names an object whose sheet it cannot parse).
TEST(FormSheets, EverySheetParses) {
  // The capture stays alive for both halves of the test, so the warning from the broken sheet
  // below lands in the same list that the form's warnings went into.
  formtest::WarningCapture capture;
  {
    // The form lives in an inner scope and is destroyed before the warnings are read. Showing the
    // form polishes its widgets and grab() paints them, which makes Qt parse every sheet.
    formtest::Form form;
    form.window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    form.window.grab();
  }
  // Only warnings that mention "stylesheet" count here, the word Qt's parse warning uses; warnings
  // of any other kind are ignored.
  for (const QString& warning : capture.warnings) EXPECT_FALSE(warning.contains("stylesheet")) << warning.toStdString();
  // The check sees a sheet Qt cannot parse.
  QWidget broken;
  // The missing closing brace makes this sheet one that Qt cannot parse; ensurePolished parses it
  // without showing the widget.
  broken.setStyleSheet("QWidget{color:red;");
  broken.ensurePolished();
  // This expectation proves that the capture really records parse warnings, so the empty result of
  // the loop above cannot pass merely because nothing was recorded.
  EXPECT_TRUE(capture.warnings.join('\n').contains("stylesheet")) << capture.warnings.join('\n').toStdString();
}

}  // namespace
