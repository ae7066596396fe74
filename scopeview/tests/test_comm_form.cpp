// The communication dialog's form and its texts in two languages, offscreen: every object in its
// place, ranges and defaults, field behaviour, the language pass with the link buttons' state, slots by
// name, and the FTP password setting.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "comm_form_table.h"
#include "comm_settings.h"
#include "form_inspect.h"
#include "protocol.h"
#include "protocol_texts.h"
#include "shell_support.h"
#include "ui_language.h"
#include "ui_protocol.h"

namespace {

// Looks up a descendant at any depth by object name and type; the type defaults to QWidget. It
// gives nullptr when no object of that name and type exists, and several loops below use the
// result without checking it.
template <typename T = QWidget>
T* Child(QObject& root, const char* name) {
  // The name is given as Latin-1 because every name passed in is a plain ASCII literal or a
  // std::string built from such literals.
  return root.findChild<T*>(QString::fromLatin1(name));
}

// The form on a plain dialog.
struct PlainForm {
  // The dialog is declared before ui, so it is built first and setupUi has a live parent to fill.
  // The ui struct only holds pointers into the dialog's children, and the dialog owns and deletes
  // them.
  QDialog dialog;
  Ui_ProtocolClass ui;
  // setupUi runs in the body, after both members exist. Each test that uses PlainForm gets a fresh
  // form with the form's own defaults and no language pass.
  PlainForm() { ui.setupUi(&dialog); }
};

// Checks the bare form: window attributes, the tab order with each tab's object name, and then
// every object and layout against the rows of the shared table header, so a moved or renamed
// widget fails by name.
TEST(CommForm, WindowTabsAndEveryObjectInItsPlace) {
  PlainForm form;
  EXPECT_EQ(form.dialog.objectName(), "ProtocolClass");
  EXPECT_EQ(form.dialog.windowModality(), Qt::NonModal);
  // The size is the form's stored geometry. The dialog is never shown, so no window manager or
  // layout resizes it first.
  EXPECT_EQ(form.dialog.size(), QSize(1384, 899));
  EXPECT_EQ(formtest::describe(&form.dialog, "sizePolicy"), "Preferred x Maximum");
  EXPECT_EQ(form.dialog.windowTitle(), QString::fromUtf8("QzProtocol - 通讯工具包"));
  EXPECT_EQ(formtest::describe(form.ui.tabWidget, "tabs"),
            "tab=TCP|tab_2=UDP|tab_3=FTP|tab_4=Modbus TCP|tab_6=Modbus RTU|tab_5=CAN");
  EXPECT_EQ(form.ui.tabWidget->currentIndex(), 0);
  // For each expected object, the test checks that it exists and then compares its class, its
  // enclosing layout and its cell in that layout. The ASSERT stops the test before a null object
  // is described.
  for (const FormObjectRow& row : kProtocolFormObjects) {
    QObject* object = form.dialog.findChild<QObject*>(QString::fromLatin1(row.name));
    ASSERT_NE(object, nullptr) << row.name;
    EXPECT_EQ(formtest::describe(object, "class"), QString(row.cls)) << row.name;
    EXPECT_EQ(formtest::describe(object, "layout"), QString(row.layout)) << row.name;
    EXPECT_EQ(formtest::describe(object, "cell"), QString(row.cell)) << row.name;
  }
  // Layouts are found by object name like widgets; their class, margins and spacing are compared
  // one row at a time.
  for (const FormLayoutRow& row : kProtocolFormLayouts) {
    auto* layout = form.dialog.findChild<QLayout*>(QString::fromLatin1(row.name));
    ASSERT_NE(layout, nullptr) << row.name;
    EXPECT_EQ(formtest::describe(layout, "class"), QString(row.cls)) << row.name;
    // A margin of -1 is the style's own.
    const QString right = QString::number(form.dialog.style()->pixelMetric(QStyle::PM_LayoutRightMargin));
    // Every "-1" in the expected margins is replaced by the style's right layout margin. A row
    // written with -1 on all sides therefore passes only when each defaulted side resolves to that
    // one value under the current style.
    EXPECT_EQ(formtest::describe(layout, "margins"), QString(row.margins).replace("-1", right)) << row.name;
    EXPECT_EQ(layout->spacing(), row.spacing) << row.name;
  }
}

// Spot-checks single properties by name, then the fonts, alignments and header settings of the
// tables and message labels that the row table does not cover.
TEST(CommForm, PropertiesOfTheTables) {
  PlainForm form;
  struct Row {
    const char* object;
    const char* property;
    const char* value;
  };
  // 16777215 is Qt's largest widget size, so a "16777215 x 60" maximum caps only the height. Each
  // row is checked on its own, and a failure names both the object and the property.
  const Row rows[] = {
      {"widget_8", "sizePolicy", "Preferred x Maximum"},
      {"lineEdit_tcp_sev_ip", "sizePolicy", "Maximum x Fixed"},
      {"lineEdit_udp_port", "maximumSize", "50 x 16777215"},
      {"comboBox_tcp_sev", "minimumSize", "180 x 0"},
      {"scrollAreaWidgetContents", "styleSheet", "background-color: rgb(237, 237, 237);"},
      {"scrollAreaWidgetContents_3", "styleSheet", "background-color: rgb(237, 237, 237);"},
      {"textEdit_udp", "maximumSize", "16777215 x 60"},
      {"widget_10", "sizePolicy", "Maximum x Maximum"},
      {"widget_3", "sizePolicy", "Maximum x Preferred"},
      {"widget_3", "styleSheet", "background-color: rgb(255, 250, 184);"},
      {"widget_12", "styleSheet", "background-color: rgb(208, 255, 250);"},
      {"pushButton_tcp_cli_send", "sizePolicy", "Preferred x Fixed"},
      {"scrollArea", "widgetResizable", "true"},
      {"widget_13", "sizePolicy", "Preferred x Maximum"},
      {"lineEdit_ftp_pw", "echoMode", "Password"},
      {"tableWidget", "contextMenuPolicy", "CustomContextMenu"},
      {"tableWidget", "dragEnabled", "false"},  // the drag-drop mode set after it turns it off
      {"tableWidget", "dragDropMode", "NoDragDrop"},
      {"tableWidget_2", "selectionBehavior", "SelectRows"},
      {"tableWidget_2", "selectionMode", "SingleSelection"},
      {"tableWidget", "iconSize", "15 x 15"},
      {"progressBar", "maximumSize", "16777215 x 10"},
      {"scrollAreaWidgetContents_4", "styleSheet", "background-color: rgb(237, 237, 237);"},
      {"label_mptcp_msg", "minimumSize", "500 x 20"},
      {"comboBox_mprtu", "minimumSize", "200 x 0"},
      {"comboBox_msrtu_com", "minimumSize", "120 x 0"},
      {"comboBox_mprtu_parity", "minimumSize", "100 x 0"},
      {"comboBox_msrtu_bs", "minimumSize", "40 x 0"},
      {"comboBox_msrtu_bs", "maximumSize", "40 x 16777215"},
      {"tableWidget_mstcp", "editTriggers", "DoubleClicked"},
      {"tableWidget_mprtu", "editTriggers", "NoEditTriggers"},
      {"pushButton_can_send", "sizePolicy", "Fixed x Preferred"},
      {"scrollAreaWidgetContents_5", "styleSheet", "background-color: rgb(237, 237, 237);"},
  };
  // Child is asked for a QObject here, so the lookup also finds objects that are not widgets.
  for (const Row& row : rows)
    EXPECT_EQ(formtest::describe(Child<QObject>(form.dialog, row.object), row.property), QString(row.value))
        << row.object << " " << row.property;
  // The four Modbus message labels must carry an explicit Arial 12 point bold font. In Qt 5 a
  // weight of 75 is the value for bold, so the bold flag and the weight must agree.
  for (const char* name : {"label_mstcp_msg", "label_mptcp_msg", "label_msrtu_msg", "label_mprtu_msg"}) {
    const QFont font = Child<QLabel>(form.dialog, name)->font();
    EXPECT_EQ(font.family(), "Arial") << name;
    EXPECT_EQ(font.pointSize(), 12) << name;
    EXPECT_TRUE(font.bold()) << name;
    EXPECT_EQ(font.weight(), 75) << name;
  }
  // These message labels must show their text from the top-left corner rather than centred.
  for (const char* name : {"label_tcp_sev_msg", "label_tcp_cli_msg", "label_udp_msg", "label_ftp_msg", "label_can_msg"})
    EXPECT_EQ(Child<QLabel>(form.dialog, name)->alignment(), Qt::AlignLeft | Qt::AlignTop) << name;
  auto* local = form.ui.tableWidget;
  auto* remote = form.ui.tableWidget_2;
  EXPECT_EQ(local->columnCount(), 5);
  EXPECT_EQ(remote->columnCount(), 7);
  // All four tables let rows shrink down to 10 pixels.
  for (QTableWidget* table : {local, remote, form.ui.tableWidget_mstcp, form.ui.tableWidget_msrtu}) {
    EXPECT_EQ(table->verticalHeader()->minimumSectionSize(), 10) << table->objectName().toStdString();
  }
  for (QTableWidget* table : {local, remote}) {
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The dialog is never shown, so isVisible alone would be false anyway. The real rule comes
    // next: the vertical header is hidden explicitly, which keeps it hidden once the dialog is
    // shown.
    EXPECT_FALSE(table->verticalHeader()->isVisible() && !table->verticalHeader()->isHidden());
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    // Each column starts 94 pixels wide, and every column has a header item, so the language pass
    // can set the header text without creating items.
    EXPECT_EQ(table->horizontalHeader()->defaultSectionSize(), 94);
    for (int i = 0; i < table->columnCount(); ++i) EXPECT_NE(table->horizontalHeaderItem(i), nullptr);
  }
  // The Modbus slave table starts with no columns but already carries the 94-pixel default width
  // for the columns added later.
  EXPECT_EQ(form.ui.tableWidget_mstcp->columnCount(), 0);
  EXPECT_EQ(form.ui.tableWidget_mstcp->horizontalHeader()->defaultSectionSize(), 94);
  // The same minimum and maximum pin the scroll area at exactly 150 pixels high.
  EXPECT_EQ(form.ui.scrollArea_4->minimumHeight(), 150);
  EXPECT_EQ(form.ui.scrollArea_4->maximumHeight(), 150);
}

// Checks each spin box's range, start value and step as the form sets them, before any code
// changes them.
TEST(CommForm, RangesAndDefaults) {
  PlainForm form;
  struct Range {
    const char* spin;
    int minimum, maximum, value, step;
  };
  // Each row holds minimum, maximum, start value and step. spinBox_msrtu_id is the only one
  // stepping by 2, and it starts at 2 while its twin spinBox_mprtu_id steps by 1.
  const Range ranges[] = {
      {"spinBox_tcp_sev_auto", 100, 1000000, 1000, 1}, {"spinBox_tcp_cli_auto", 100, 1000000, 1000, 1},
      {"spinBox_udp_auto", 100, 1000000, 1000, 1},     {"spinBox_mptcp", 100, 65535, 1000, 1},
      {"spinBox_mprtu", 100, 65535, 1000, 1},          {"spinBox_mstcp_id", 0, 255, 1, 1},
      {"spinBox_mptcp_id", 0, 255, 1, 1},              {"spinBox_msrtu_id", 0, 255, 2, 2},
      {"spinBox_mprtu_id", 0, 255, 2, 1},              {"spinBox_mstcp_len", 0, 20000, 1000, 1},
      {"spinBox_msrtu_len", 0, 20000, 1000, 1},        {"spinBox_mptcp_len", 1, 20000, 10, 1},
      {"spinBox_mprtu_len", 1, 20000, 10, 1},          {"spinBox_mstcp_start", 0, 20000, 0, 1},
      {"spinBox_msrtu_start", 0, 20000, 0, 1},         {"spinBox_mptcp_start", 0, 65535, 0, 1},
      {"spinBox_mprtu_start", 0, 65535, 0, 1},
  };
  // The ASSERT stops this test when a spin box is absent, so the expectations after it never
  // dereference null.
  for (const Range& range : ranges) {
    auto* spin = Child<QSpinBox>(form.dialog, range.spin);
    ASSERT_NE(spin, nullptr) << range.spin;
    EXPECT_EQ(spin->minimum(), range.minimum) << range.spin;
    EXPECT_EQ(spin->maximum(), range.maximum) << range.spin;
    EXPECT_EQ(spin->value(), range.value) << range.spin;
    EXPECT_EQ(spin->singleStep(), range.step) << range.spin;
  }
  // The two interval spin boxes show a bare number, with no prefix or suffix.
  for (const char* name : {"spinBox_mptcp", "spinBox_mprtu"}) {
    EXPECT_TRUE(Child<QSpinBox>(form.dialog, name)->prefix().isEmpty());
    EXPECT_TRUE(Child<QSpinBox>(form.dialog, name)->suffix().isEmpty());
  }
}

// Checks the start text, mask and enabled state of the fields and choices, and types into one
// masked port field to show how the mask limits input.
TEST(CommForm, FieldsAndChoices) {
  PlainForm form;
  auto* port = form.ui.lineEdit_tcp_sev_port;
  // In a Qt input mask, 9 is a required digit. Five of them limit the port to at most five digits
  // and reject every other character.
  EXPECT_EQ(port->inputMask(), "99999");
  EXPECT_EQ(port->text(), "8080");
  port->selectAll();
  port->del();
  port->setCursorPosition(0);
  // Typing starts from an empty field with the cursor at the start, so the mask sees the keys in
  // order.
  QTest::keyClicks(port, "123456a");
  // Worked through: 1 to 5 fill the five digit places, the sixth digit finds no place left, and
  // the mask rejects "a", leaving 12345.
  EXPECT_EQ(port->text(), "12345");

  struct Field {
    const char* edit;
    const char* text;
    const char* mask;
  };
  // An empty mask means the field takes free text. Of these fields, only the TCP client and UDP
  // port fields carry the five-digit mask.
  const Field fields[] = {
      {"lineEdit_tcp_sev_ip", "127.0.0.6", ""}, {"lineEdit_tcp_cli_ip", "127.0.0.6", ""},
      {"lineEdit_udp_ip", "127.0.0.7", ""},     {"lineEdit_tcp_cli_port", "8080", "99999"},
      {"lineEdit_udp_port", "8080", "99999"},   {"lineEdit_ftp_ip", "192.168.1.112", ""},
      {"lineEdit_ftp_port", "21", ""},          {"lineEdit_ftp_user", "user", ""},
      {"lineEdit_mstcp_ip", "127.0.0.12", ""},  {"lineEdit_mptcp_ip", "127.0.0.12", ""},
      {"lineEdit_mstcp_port", "502", ""},       {"lineEdit_mptcp_port", "502", ""},
  };
  for (const Field& field : fields) {
    auto* edit = Child<QLineEdit>(form.dialog, field.edit);
    EXPECT_EQ(edit->text(), field.text) << field.edit;
    EXPECT_EQ(edit->inputMask(), field.mask) << field.edit;
  }
  // The FTP password box hides what is typed; its start text is checked in the last test.
  EXPECT_EQ(form.ui.lineEdit_ftp_pw->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form.ui.lineEdit_ftp_path_2->isReadOnly());
  EXPECT_FALSE(form.ui.lineEdit_ftp_path_2->isEnabled());
  EXPECT_FALSE(form.ui.pushButton_ftp_refresh_2->isEnabled());
  EXPECT_TRUE(form.ui.comboBox_udp->isEditable());
  EXPECT_FALSE(form.ui.comboBox_udp->isEnabled());
  EXPECT_EQ(form.ui.comboBox_tcp_cli->currentText(), "127.0.0.1:8080");
  EXPECT_EQ(formtest::describe(form.ui.comboBox_tcp_sev, "items"), "ALL CLIENT");
  EXPECT_EQ(formtest::describe(form.ui.comboBox_udp, "items"), "127.0.0.1:8080");
  EXPECT_EQ(form.ui.lineEdit_can->placeholderText(), "00 01 02 03 04 05 06 07");
  // The send buttons and the automatic-send checkboxes start disabled and unchecked.
  for (const char* name : {"pushButton_tcp_sev_send", "pushButton_tcp_cli_send", "pushButton_udp_send",
                           "checkBox_tcp_sev_auto", "checkBox_tcp_cli_auto", "checkBox_udp_auto"})
    EXPECT_FALSE(Child(form.dialog, name)->isEnabled()) << name;
  for (const char* name : {"checkBox_tcp_sev_auto", "checkBox_tcp_cli_auto", "checkBox_udp_auto"})
    EXPECT_FALSE(Child<QCheckBox>(form.dialog, name)->isChecked()) << name;
  // Builds names like radioButton_udp_ascii_2. The ascii choice of both the send pair and the
  // receive pair starts checked in each of the three groups.
  for (const char* group : {"tcp_sev", "tcp_cli", "udp"}) {
    for (const char* row : {"ascii", "ascii_2"}) {
      const std::string name = std::string("radioButton_") + group + "_" + row;
      EXPECT_TRUE(Child<QRadioButton>(form.dialog, name.c_str())->isChecked()) << name;
    }
  }
  // The send pair and the receive pair are two groups of their own.
  form.ui.radioButton_tcp_sev_hex->setChecked(true);
  // Checking hex unchecks only ascii, its partner. The receive pair's ascii_2 stays checked, which
  // shows the two pairs are exclusive only within themselves.
  EXPECT_TRUE(form.ui.radioButton_tcp_sev_ascii_2->isChecked());
  EXPECT_FALSE(form.ui.radioButton_tcp_sev_ascii->isChecked());
  form.ui.radioButton_udp_hex_2->setChecked(true);
  // The other way round: checking the receive pair's hex_2 leaves the send pair's ascii checked.
  EXPECT_TRUE(form.ui.radioButton_udp_ascii->isChecked());

  // Both serial panels offer the same fourteen baud rates and start at 9600.
  const QString bauds = "110|300|600|1200|2400|4800|9600|14400|19200|38400|56000|57600|115200|128000";
  for (QComboBox* baud : {form.ui.comboBox_msrtu_baud, form.ui.comboBox_mprtu_baud}) {
    EXPECT_EQ(formtest::describe(baud, "items"), bauds);
    EXPECT_EQ(baud->currentText(), "9600");
  }
  for (QComboBox* bits : {form.ui.comboBox_msrtu_bs, form.ui.comboBox_mprtu_bs}) {
    EXPECT_EQ(formtest::describe(bits, "items"), "4|5|6|7|8");
    // The data-bits choice starts on its first item, 4, not on 8.
    EXPECT_EQ(bits->currentText(), "4");
  }
  for (QComboBox* parity : {form.ui.comboBox_msrtu_parity, form.ui.comboBox_mprtu_parity})
    EXPECT_EQ(formtest::describe(parity, "items"), "NOPARITY|ODDPARITY|EVENPARITY|MARKPARITY|SPACEPARITY");
  for (QComboBox* stops : {form.ui.comboBox_msrtu_sts, form.ui.comboBox_mprtu_sts})
    EXPECT_EQ(formtest::describe(stops, "items"), "ONESTOPBIT|ONE5STOPBITS|TWOSTOPBITS");
  for (QComboBox* kinds : {form.ui.comboBox_mstcp, form.ui.comboBox_msrtu})
    EXPECT_EQ(formtest::describe(kinds, "items"),
              "01 Read Coils(0x)|02 Read Discrete Inputs(1x)|03 Read Holding Registers(4x)|04 Read Input Registers(3x)");
  for (QComboBox* kinds : {form.ui.comboBox_mptcp, form.ui.comboBox_mprtu})
    EXPECT_EQ(formtest::describe(kinds, "items"),
              "01 Coil Status(0x)|02 Inputs Status(1x)|03 Holding Register(4x)|04 Input Registers(3x)");
  EXPECT_EQ(form.ui.comboBox_msrtu_com->count(), 0);
  // The FTP path combo box starts on its second entry of six, and the user may type a path of
  // their own.
  EXPECT_EQ(form.ui.comboBox_ftp_path->count(), 6);
  EXPECT_EQ(form.ui.comboBox_ftp_path->currentIndex(), 1);
  EXPECT_TRUE(form.ui.comboBox_ftp_path->isEditable());
  EXPECT_EQ(form.ui.progressBar->value(), 0);
  EXPECT_EQ(form.ui.progressBar_2->value(), 0);
}

// The texts a language pass leaves as the form wrote them, in both languages.
std::map<QString, QString> UnswitchedTexts(QDialog& dialog) {
  // Keyed by object name, so a later read of the same dialog can be compared map to map.
  std::map<QString, QString> texts;
  // Every descendant widget is visited. A widget matches at most one branch, since the five
  // classes tested here do not derive from one another.
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (auto* label = qobject_cast<QLabel*>(widget)) texts[widget->objectName()] = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts[widget->objectName()] = button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) texts[widget->objectName()] = group->title();
    // A line edit's value is its text joined to its input mask, so a language pass that changes
    // either one shows up in the comparison.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) texts[widget->objectName()] = edit->text() + "|" + edit->inputMask();
    // A combo box's value is its item list plus its current index, so both a relabelled item and a
    // moved selection count as changes.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
      texts[widget->objectName()] = formtest::describe(combo, "items") + "@" + QString::number(combo->currentIndex());
  }
  // Captions are removed from the map, so the result holds only what the language pass must leave
  // alone.
  for (const ProtocolCaption& caption : ProtocolCaptions()) texts.erase(QString::fromLatin1(caption.object));
  return texts;
}

// Builds the full dialog in Chinese and reads back each caption's form text. It then switches the
// language back and forth three times, checking every caption in each language and checking that
// all other texts stay as they were.
TEST(CommForm, LanguagePassWritesEveryCaptionAndLeavesTheRest) {
  // The guard is built with language 1 before the dialog, so the dialog starts in Chinese, the
  // language this test's first checks expect.
  LanguageGuard chinese(1);
  Protocol dialog("192.0.2.7", 8080);
  const std::map<QString, QString> untouched = UnswitchedTexts(dialog);
  std::map<std::string, QString> form_texts;
  // A group box shows its caption as a title and has no text property, so it is read through
  // title(); every other caption widget is read through its text property.
  for (const ProtocolCaption& caption : ProtocolCaptions()) {
    QWidget* widget = Child(dialog, caption.object);
    ASSERT_NE(widget, nullptr) << caption.object;
    auto* group = qobject_cast<QGroupBox*>(widget);
    form_texts[caption.object] = group ? group->title() : widget->property("text").toString();
  }
  // The form texts are the Chinese ones, except the captions whose English the form left open.
  for (const ProtocolCaption& caption : ProtocolCaptions()) {
    // These two captions are skipped because the form's own text for them differs from the Chinese
    // caption. After a language pass they match like all the others.
    if (std::string(caption.object) == "label_43" || std::string(caption.object) == "label_36") continue;
    EXPECT_EQ(form_texts[caption.object], QString::fromUtf8(caption.chinese)) << caption.object;
  }
  // The caption list has exactly 67 entries, so any caption added or removed must be reflected
  // here.
  EXPECT_EQ(ProtocolCaptions().size(), 67u);

  // Three rounds show that switching can be repeated without drift: each pass must rebuild the
  // same texts rather than depend on what the previous pass left.
  for (int round = 0; round < 3; ++round) {
    // UpdateLanguage reads the global UiLanguage, so the value is set before each call: 0 gives
    // English and 1 gives Chinese.
    UiLanguage = 0;
    dialog.UpdateLanguage();
    EXPECT_EQ(dialog.windowTitle(), "QzProtocol - Communication tool");
    for (const ProtocolCaption& caption : ProtocolCaptions()) {
      QWidget* widget = Child(dialog, caption.object);
      auto* group = qobject_cast<QGroupBox*>(widget);
      EXPECT_EQ(group ? group->title() : widget->property("text").toString(), QString::fromUtf8(caption.english))
          << caption.object;
    }
    // The table headers are not in the caption list, but the pass must rewrite all seven remote
    // headers and the matching local header.
    auto* remote = Child<QTableWidget>(dialog, "tableWidget_2");
    QStringList header;
    for (int i = 0; i < remote->columnCount(); ++i) header << remote->horizontalHeaderItem(i)->text();
    EXPECT_EQ(header, (QStringList{"#", "Name", "Size", "Type", "Last modify time", "User", "Param"}));
    EXPECT_EQ(Child<QTableWidget>(dialog, "tableWidget")->horizontalHeaderItem(4)->text(), "Last modify time");
    // Apart from the captions, no label, button, group, field or combo box may differ from what
    // the dialog first showed.
    EXPECT_EQ(UnswitchedTexts(dialog), untouched);

    // The second half of the round ends in Chinese, which is the state the checks after the loop
    // expect.
    UiLanguage = 1;
    dialog.UpdateLanguage();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("QzProtocol - 通讯工具包"));
    for (const ProtocolCaption& caption : ProtocolCaptions()) {
      QWidget* widget = Child(dialog, caption.object);
      auto* group = qobject_cast<QGroupBox*>(widget);
      EXPECT_EQ(group ? group->title() : widget->property("text").toString(), QString::fromUtf8(caption.chinese))
          << caption.object;
    }
    EXPECT_EQ(Child<QTableWidget>(dialog, "tableWidget")->horizontalHeaderItem(1)->text(), QString::fromUtf8("名称"));
    EXPECT_EQ(UnswitchedTexts(dialog), untouched);
  }
  // After the last round, which ends in Chinese, a few labels and one button keep their exact
  // Chinese text, including trailing spaces and the full-width colon. Both tables keep their
  // column counts through the header rewrites.
  EXPECT_EQ(Child<QLabel>(dialog, "label_31")->text(), QString::fromUtf8("扫描间隔(ms)： "));
  EXPECT_EQ(Child<QLabel>(dialog, "label")->text(), QString::fromUtf8("Ip地址: "));
  EXPECT_EQ(Child<QTableWidget>(dialog, "tableWidget")->columnCount(), 5);
  EXPECT_EQ(Child<QTableWidget>(dialog, "tableWidget_2")->columnCount(), 7);
  EXPECT_EQ(Child<QPushButton>(dialog, "pushButton_can_ok")->text(), QString::fromUtf8("连接 CAN0"));
  EXPECT_EQ(Child<QLabel>(dialog, "label_63")->text(), QString::fromUtf8("数据(HEX): "));
}

// The open/close buttons keep their link's state through a switch.
TEST(CommForm, LinkButtonsKeepTheirStateThroughASwitch) {
  // The dialog starts in English so the buttons start with the English connect text.
  LanguageGuard english(0);
  Protocol dialog("192.0.2.7", 8080);
  auto* server = Child<QPushButton>(dialog, "pushButton_tcp_sev_ok");
  auto* udp = Child<QPushButton>(dialog, "pushButton_udp_ok");
  // Setting the text by hand stands for an open link, since the test has no real connection.
  server->setText("Disconnect");
  EXPECT_EQ(udp->text(), "Connect");
  UiLanguage = 1;
  dialog.UpdateLanguage();
  // The pass follows each button's present state: the button showing the disconnect text gets the
  // Chinese disconnect text, and the untouched button gets the Chinese connect text.
  EXPECT_EQ(server->text(), QString::fromUtf8("断开"));
  EXPECT_EQ(udp->text(), QString::fromUtf8("连接"));
  UiLanguage = 0;
  dialog.UpdateLanguage();
  // Switching back gives each button the English text for its state again, not the text the form
  // started with.
  EXPECT_EQ(server->text(), "Disconnect");
  EXPECT_EQ(udp->text(), "Connect");
}

// A dialog with the slot names of the dialog, counting their calls.
class SlotCounter : public QDialog {
  Q_OBJECT

 public:
  // Counts calls per slot, keyed by the name of the object whose signal reached it. Table slots
  // add the signal's name because each table has two of them.
  std::map<std::string, int> calls;

 private slots:
  // Each slot name follows Qt's on_<object>_<signal> pattern, which is what setupUi's automatic
  // connection looks for. A name that matches no signal draws a warning instead of a connection.
  void on_tabWidget_currentChanged(int) { ++calls["tabWidget"]; }
  void on_pushButton_tcp_sev_ok_clicked() { ++calls["pushButton_tcp_sev_ok"]; }
  void on_pushButton_tcp_cli_ok_clicked() { ++calls["pushButton_tcp_cli_ok"]; }
  void on_checkBox_tcp_sev_auto_clicked() { ++calls["checkBox_tcp_sev_auto"]; }
  void on_checkBox_tcp_cli_auto_clicked() { ++calls["checkBox_tcp_cli_auto"]; }
  void on_pushButton_tcp_sev_send_clicked() { ++calls["pushButton_tcp_sev_send"]; }
  void on_pushButton_tcp_cli_send_clicked() { ++calls["pushButton_tcp_cli_send"]; }
  void on_radioButton_tcp_sev_hex_toggled(bool) { ++calls["radioButton_tcp_sev_hex"]; }
  void on_radioButton_tcp_cli_hex_toggled(bool) { ++calls["radioButton_tcp_cli_hex"]; }
  // The argument list must fit a signal of the same name, or the automatic connection finds no
  // match for it.
  void on_comboBox_tcp_cli_currentIndexChanged(QString) { ++calls["comboBox_tcp_cli"]; }
  void on_pushButton_tcp_sev_clr_clicked() { ++calls["pushButton_tcp_sev_clr"]; }
  void on_pushButton_tcp_cli_clr_clicked() { ++calls["pushButton_tcp_cli_clr"]; }
  void on_radioButton_tcp_sev_hex_2_toggled(bool) { ++calls["radioButton_tcp_sev_hex_2"]; }
  void on_radioButton_tcp_cli_hex_2_toggled(bool) { ++calls["radioButton_tcp_cli_hex_2"]; }
  void on_pushButton_udp_ok_clicked() { ++calls["pushButton_udp_ok"]; }
  void on_checkBox_udp_auto_clicked() { ++calls["checkBox_udp_auto"]; }
  void on_pushButton_udp_send_clicked() { ++calls["pushButton_udp_send"]; }
  void on_radioButton_udp_hex_toggled(bool) { ++calls["radioButton_udp_hex"]; }
  void on_pushButton_udp_clr_clicked() { ++calls["pushButton_udp_clr"]; }
  void on_radioButton_udp_hex_2_toggled(bool) { ++calls["radioButton_udp_hex_2"]; }
  void on_pushButton_ftp_ok_clicked() { ++calls["pushButton_ftp_ok"]; }
  void on_pushButton_ftp_refresh_2_clicked() { ++calls["pushButton_ftp_refresh_2"]; }
  // This slot takes no arguments, and the test expects one selection change to reach it exactly
  // once.
  void on_comboBox_ftp_path_currentIndexChanged() { ++calls["comboBox_ftp_path"]; }
  void on_tableWidget_itemChanged(QTableWidgetItem*) { ++calls["tableWidget.itemChanged"]; }
  void on_tableWidget_2_itemChanged(QTableWidgetItem*) { ++calls["tableWidget_2.itemChanged"]; }
  void on_tableWidget_itemDoubleClicked(QTableWidgetItem*) { ++calls["tableWidget.itemDoubleClicked"]; }
  void on_tableWidget_2_itemDoubleClicked(QTableWidgetItem*) { ++calls["tableWidget_2.itemDoubleClicked"]; }
  void on_pushButton_mptcp_ok_clicked() { ++calls["pushButton_mptcp_ok"]; }
  void on_pushButton_mstcp_ok_clicked() { ++calls["pushButton_mstcp_ok"]; }
  void on_spinBox_mptcp_valueChanged(int) { ++calls["spinBox_mptcp"]; }
  void on_spinBox_mstcp_id_valueChanged(int) { ++calls["spinBox_mstcp_id"]; }
  void on_spinBox_mptcp_id_valueChanged(int) { ++calls["spinBox_mptcp_id"]; }
  // The bool overload matches clicked(bool); the test emits clicked(false), which also reaches the
  // slots that take no argument.
  void on_pushButton_mstcp_set_clicked(bool) { ++calls["pushButton_mstcp_set"]; }
  void on_pushButton_mptcp_set_clicked(bool) { ++calls["pushButton_mptcp_set"]; }
  void on_tableWidget_mstcp_itemChanged(QTableWidgetItem*) { ++calls["tableWidget_mstcp"]; }
  void on_tableWidget_mptcp_itemDoubleClicked(QTableWidgetItem*) { ++calls["tableWidget_mptcp"]; }
  void on_pushButton_mprtu_ok_clicked() { ++calls["pushButton_mprtu_ok"]; }
  void on_pushButton_msrtu_ok_clicked() { ++calls["pushButton_msrtu_ok"]; }
  void on_spinBox_mprtu_valueChanged(int) { ++calls["spinBox_mprtu"]; }
  void on_spinBox_msrtu_id_valueChanged(int) { ++calls["spinBox_msrtu_id"]; }
  void on_spinBox_mprtu_id_valueChanged(int) { ++calls["spinBox_mprtu_id"]; }
  void on_pushButton_msrtu_set_clicked(bool) { ++calls["pushButton_msrtu_set"]; }
  void on_pushButton_mprtu_set_clicked(bool) { ++calls["pushButton_mprtu_set"]; }
  void on_tableWidget_msrtu_itemChanged(QTableWidgetItem*) { ++calls["tableWidget_msrtu"]; }
  void on_tableWidget_mprtu_itemDoubleClicked(QTableWidgetItem*) { ++calls["tableWidget_mprtu"]; }
  void on_pushButton_can_ok_clicked() { ++calls["pushButton_can_ok"]; }
  void on_pushButton_can_send_clicked() { ++calls["pushButton_can_send"]; }
};

// Checks that setupUi keeps an object name the dialog already has. On the counting dialog, every
// by-name slot must find its signal, and none may fire until the test itself drives the widgets.
TEST(CommForm, SlotsByNameRunOnlyAfterSetUp) {
  QDialog named;
  named.setObjectName("X");
  Ui_ProtocolClass named_ui;
  // setupUi names the dialog only when it has no name yet, so the name set beforehand survives.
  named_ui.setupUi(&named);
  EXPECT_EQ(named.objectName(), "X");

  SlotCounter dialog;
  Ui_ProtocolClass ui;
  formtest::WarningCapture capture;
  // Warnings are captured while setupUi wires the slots by name; Qt reports each unmatched slot
  // name with a "No matching signal" warning.
  ui.setupUi(&dialog);
  // On failure, every captured warning is printed, showing which slot name found no signal.
  EXPECT_TRUE(capture.warnings.filter("No matching signal").isEmpty()) << capture.warnings.join('\n').toStdString();
  // Nothing set during setupUi, such as the current tab or the combo box contents, may reach a
  // slot.
  EXPECT_TRUE(dialog.calls.empty());

  // Moving from tab 0 to tab 2 fires currentChanged once.
  ui.tabWidget->setCurrentIndex(2);
  // All 24 buttons and checkboxes are cast to one base type so a single loop can emit clicked on
  // each of them.
  for (QAbstractButton* button :
       {static_cast<QAbstractButton*>(ui.pushButton_tcp_sev_ok), static_cast<QAbstractButton*>(ui.pushButton_tcp_cli_ok),
        static_cast<QAbstractButton*>(ui.checkBox_tcp_sev_auto), static_cast<QAbstractButton*>(ui.checkBox_tcp_cli_auto),
        static_cast<QAbstractButton*>(ui.pushButton_tcp_sev_send), static_cast<QAbstractButton*>(ui.pushButton_tcp_cli_send),
        static_cast<QAbstractButton*>(ui.pushButton_tcp_sev_clr), static_cast<QAbstractButton*>(ui.pushButton_tcp_cli_clr),
        static_cast<QAbstractButton*>(ui.pushButton_udp_ok), static_cast<QAbstractButton*>(ui.checkBox_udp_auto),
        static_cast<QAbstractButton*>(ui.pushButton_udp_send), static_cast<QAbstractButton*>(ui.pushButton_udp_clr),
        static_cast<QAbstractButton*>(ui.pushButton_ftp_ok), static_cast<QAbstractButton*>(ui.pushButton_ftp_refresh_2),
        static_cast<QAbstractButton*>(ui.pushButton_mptcp_ok), static_cast<QAbstractButton*>(ui.pushButton_mstcp_ok),
        static_cast<QAbstractButton*>(ui.pushButton_mstcp_set), static_cast<QAbstractButton*>(ui.pushButton_mptcp_set),
        static_cast<QAbstractButton*>(ui.pushButton_mprtu_ok), static_cast<QAbstractButton*>(ui.pushButton_msrtu_ok),
        static_cast<QAbstractButton*>(ui.pushButton_msrtu_set), static_cast<QAbstractButton*>(ui.pushButton_mprtu_set),
        static_cast<QAbstractButton*>(ui.pushButton_can_ok), static_cast<QAbstractButton*>(ui.pushButton_can_send)})
    emit button->clicked(false);
  // Emitting toggled directly reaches each hex slot once, without the partner's toggle that a real
  // click would also cause.
  for (QRadioButton* radio : {ui.radioButton_tcp_sev_hex, ui.radioButton_tcp_cli_hex, ui.radioButton_tcp_sev_hex_2,
                              ui.radioButton_tcp_cli_hex_2, ui.radioButton_udp_hex, ui.radioButton_udp_hex_2})
    emit radio->toggled(true);
  // Adding an item makes sure index 1 exists for the selection change that follows.
  ui.comboBox_tcp_cli->addItem("x");
  ui.comboBox_tcp_cli->setCurrentIndex(1);
  // The FTP path combo box starts on index 1, so moving to 3 is a real change and fires once.
  ui.comboBox_ftp_path->setCurrentIndex(3);
  // One stack item serves every emit: the slots only count and never keep or use the pointer.
  QTableWidgetItem item;
  for (QTableWidget* table : {ui.tableWidget, ui.tableWidget_2}) {
    emit table->itemChanged(&item);
    emit table->itemDoubleClicked(&item);
  }
  emit ui.tableWidget_mstcp->itemChanged(&item);
  emit ui.tableWidget_msrtu->itemChanged(&item);
  emit ui.tableWidget_mptcp->itemDoubleClicked(&item);
  emit ui.tableWidget_mprtu->itemDoubleClicked(&item);
  // Adding one stays within every range, for example 1000 to 1001 against a maximum of 65535, or 2
  // to 3 against 255. setValue does not apply the step of 2, so each call is a real change that
  // fires once.
  for (QSpinBox* spin : {ui.spinBox_mptcp, ui.spinBox_mprtu, ui.spinBox_mstcp_id, ui.spinBox_mptcp_id, ui.spinBox_msrtu_id,
                         ui.spinBox_mprtu_id})
    spin->setValue(spin->value() + 1);
  // 47 keys: the tab, 24 clicks, 6 toggles, 2 combo box changes, 4 events from the two file
  // tables, 4 from the Modbus tables and 6 spin boxes, each under its own key.
  EXPECT_EQ(dialog.calls.size(), 47u);
  // Each count must be exactly 1, so a slot reached twice by one action also fails.
  for (const auto& entry : dialog.calls) EXPECT_EQ(entry.second, 1) << entry.first;
}

// The form holds no password: the box's first text is a setting of the access-code file.
TEST(CommForm, FtpPasswordComesFromTheSettings) {
  // The path comes from the build through the QZ_COMM_FORM_HEADER macro; the test reads that setup
  // code as raw bytes.
  QFile generated(QStringLiteral(QZ_COMM_FORM_HEADER));
  ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
  // The built-in default password must not be written in that header, so the form itself never
  // carries it.
  EXPECT_FALSE(generated.readAll().contains("kolb"));
  PlainForm form;
  EXPECT_TRUE(form.ui.lineEdit_ftp_pw->text().isEmpty());

  // The working folder gives the test a place to write a settings file that DefaultFtpPassword
  // reads.
  WorkingFolder folder;
  formtest::WarningCapture capture;
  // The first read happens before any settings file is written, so the built-in default is
  // returned.
  EXPECT_EQ(DefaultFtpPassword(), "kolb");
  // Once the file sets ftp_password in the [comm] section, the next read returns that value
  // instead of the default, so the value is read from the file on each call.
  folder.Write("conf/QZSQAPP.ini", "[comm]\nftp_password=abc\n");
  EXPECT_EQ(DefaultFtpPassword(), "abc");
  // No warning raised while reading may contain either password value, neither the default nor the
  // one from the file.
  for (const QString& line : capture.warnings) {
    EXPECT_FALSE(line.contains("kolb")) << line.toStdString();
    EXPECT_FALSE(line.contains("abc")) << line.toStdString();
  }
}

}  // namespace

#include "test_comm_form.moc"
