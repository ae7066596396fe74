// The IP configuration tool's form, as a form compiler would make it.
#pragma once

#include <QCoreApplication>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QSpacerItem>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Holds the tool window's widget pointers. setupUi creates each one under a Qt parent that owns
// it. Until setupUi runs, the pointers are unset, so retranslateUi must come after it.
struct Ui_IpConfigureToolClass {
  QWidget* centralWidget;
  QVBoxLayout* verticalLayout;
  QWidget* widget;
  QHBoxLayout* horizontalLayout;
  QLabel* label_icon;
  QLabel* label;
  QSpacerItem* horizontalSpacer;
  QToolButton* toolButton_top;
  QToolButton* toolButton_close;
  QFrame* line;
  QWidget* widget_2;
  QFormLayout* formLayout;
  QTreeWidget* treeWidget;

  void setupUi(QMainWindow* window) {
    // Keeps any name the caller already set.
    if (window->objectName().isEmpty()) window->setObjectName("IpConfigureToolClass");
    window->resize(359, 369);
    // Dark background and light text for the whole window; child widgets inherit them unless their
    // own sheets override them, as widget_2 and the close button do below.
    window->setStyleSheet("background-color:rgb(27,29,33); color: rgb(223, 223, 223);");
    centralWidget = new QWidget(window);
    centralWidget->setObjectName("centralWidget");
    centralWidget->setStyleSheet("color: rgb(223, 223, 223);");
    verticalLayout = new QVBoxLayout(centralWidget);
    // Zero spacing and zero margins keep the title bar, the line and the body flush with each
    // other and with the window's edges.
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(centralWidget);
    widget->setObjectName("widget");
    // Equal minimum and maximum heights fix the title bar at 36 pixels, while its width still
    // follows the window.
    widget->setMinimumSize(0, 36);
    widget->setMaximumSize(QWIDGETSIZE_MAX, 36);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setContentsMargins(9, 6, 9, 6);
    label_icon = new QLabel(widget);
    label_icon->setObjectName("label_icon");
    // Fixed at 24 x 24. The border image, with 4-pixel slices, stretches ./res/title.png over the
    // label; the path depends on the working directory.
    label_icon->setMinimumSize(24, 24);
    label_icon->setMaximumSize(24, 24);
    label_icon->setStyleSheet(
        "QLabel{border-image:url(./res/title.png) 4 4 4 4 stretch stretch;background-color:transparent}");
    horizontalLayout->addWidget(label_icon);
    label = new QLabel(widget);
    label->setObjectName("label");
    QFont font;
    font.setFamily("Arial");
    font.setPointSize(11);
    label->setFont(font);
    horizontalLayout->addWidget(label);
    // The expanding spacer takes all spare width, which pushes the two tool buttons to the right
    // end of the title bar.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    toolButton_top = new QToolButton(widget);
    toolButton_top->setObjectName("toolButton_top");
    horizontalLayout->addWidget(toolButton_top);
    toolButton_close = new QToolButton(widget);
    toolButton_close->setObjectName("toolButton_close");
    toolButton_close->setMinimumSize(24, 24);
    // The #toolButton_close selectors match the object name set just above, so renaming the button
    // drops its images; hovering swaps close.png for close_over.png.
    toolButton_close->setStyleSheet(
        "#toolButton_close{ background-color:transparent;border-image:url(./res/close.png);}"
        "#toolButton_close:hover{border-image:url(./res/close_over.png);}");
    horizontalLayout->addWidget(toolButton_close);
    verticalLayout->addWidget(widget);
    line = new QFrame(centralWidget);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);
    widget_2 = new QWidget(centralWidget);
    widget_2->setObjectName("widget_2");
    // A QWidget type selector also matches every QWidget child, so the tree inherits this grey
    // background too.
    widget_2->setStyleSheet("QWidget{background-color: rgb(54, 54, 54);}");
    formLayout = new QFormLayout(widget_2);
    formLayout->setSpacing(6);
    formLayout->setObjectName("formLayout");
    // These override the uniform spacing of 6 set just before: 32 pixels between columns and 12
    // between rows.
    formLayout->setHorizontalSpacing(32);
    formLayout->setVerticalSpacing(12);
    formLayout->setContentsMargins(0, 0, 0, 0);
    treeWidget = new QTreeWidget(widget_2);
    treeWidget->setObjectName("treeWidget");
    // Three columns. The header is hidden below, so the column titles "1", "2" and "3" set in
    // retranslateUi never show.
    treeWidget->setColumnCount(3);
    // These rules style only push buttons placed inside the tree; the tree itself has none in this
    // form.
    treeWidget->setStyleSheet(
        "QPushButton{border-radius:1px;border:2px solid #474e5e;background-color:rgb(71,78,94);color:white;}"
        "QPushButton:pressed{background-color:rgb(12,152,212);}"
        "QPushButton:hover{border:2px solid #0c98dc;}"
        "QPushButton:disabled{background-color:#7d7d7d;}");
    treeWidget->header()->setVisible(false);
    // SpanningRole on row 0 lets the tree take both the label and the field columns of the form.
    formLayout->setWidget(0, QFormLayout::SpanningRole, treeWidget);
    verticalLayout->addWidget(widget_2);
    // The window takes ownership of centralWidget and with it of every widget created above.
    window->setCentralWidget(centralWidget);
    retranslateUi(window);
    QMetaObject::connectSlotsByName(window);
  }

  void retranslateUi(QMainWindow* window) {
    window->setWindowTitle(QCoreApplication::translate("IpConfigureToolClass", "IpConfigureTool"));
    label->setText(QCoreApplication::translate("IpConfigureToolClass", "IP配置工具"));
    toolButton_top->setText(QCoreApplication::translate("IpConfigureToolClass", "T"));
    QTreeWidgetItem* header = treeWidget->headerItem();
    header->setText(2, QCoreApplication::translate("IpConfigureToolClass", "3"));
    header->setText(1, QCoreApplication::translate("IpConfigureToolClass", "2"));
    header->setText(0, QCoreApplication::translate("IpConfigureToolClass", "1"));
  }
};
