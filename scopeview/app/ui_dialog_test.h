// The about dialog's form, as a form compiler would make it.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// Holds the dialog's widget pointers. setupUi creates each widget with the dialog as parent, so
// the dialog owns them. setupUi must run before retranslateUi, because retranslateUi dereferences
// these pointers.
struct Ui_DialogTest {
  QVBoxLayout* verticalLayout;
  QLabel* label;
  QLabel* label_sdk_version;
  QPushButton* pushButton_doc;

  void setupUi(QDialog* dialog) {
    // Keeps any name the caller already set; only an unnamed dialog is named here.
    if (dialog->objectName().isEmpty()) dialog->setObjectName("DialogTest");
    dialog->resize(355, 241);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setSpacing(20);
    verticalLayout->setObjectName("verticalLayout");
    // Reads the layout's current margins so that only the left one changes to 30; the other three
    // keep the style's defaults.
    int left = 0, top = 0, right = 0, bottom = 0;
    verticalLayout->getContentsMargins(&left, &top, &right, &bottom);
    verticalLayout->setContentsMargins(30, top, right, bottom);
    label = new QLabel(dialog);
    label->setObjectName("label");
    label->setMaximumSize(300, 100);
    // The path is resolved against the working directory. A missing file gives a null pixmap.
    label->setPixmap(QPixmap("res/1699.png"));
    label->setScaledContents(true);
    verticalLayout->addWidget(label);
    label_sdk_version = new QLabel(dialog);
    label_sdk_version->setObjectName("label_sdk_version");
    label_sdk_version->setMinimumSize(0, 20);
    verticalLayout->addWidget(label_sdk_version);
    pushButton_doc = new QPushButton(dialog);
    pushButton_doc->setObjectName("pushButton_doc");
    verticalLayout->addWidget(pushButton_doc);
    retranslateUi(dialog);
    // Links dialog slots named on_<objectName>_<signal> to these children, so the object names set
    // above must match those slot names.
    QMetaObject::connectSlotsByName(dialog);
  }

  void retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("DialogTest", "Dialog"));
    label->setText(QString());
    label_sdk_version->setText(QCoreApplication::translate("DialogTest", "TextLabel"));
    pushButton_doc->setText(QCoreApplication::translate("DialogTest", "打开帮助文档"));
  }
};
