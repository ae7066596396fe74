#include "dialog_test.h"

DialogTest::DialogTest(QWidget* parent) : QDialog(parent) {}

void DialogTest::on_pushButton_doc_clicked() {}
