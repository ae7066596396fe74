#include "ip_configure_tool.h"

IpConfigureTool::IpConfigureTool(QWidget* parent) : QMainWindow(parent) {}

void IpConfigureTool::inputEdit_editingFinished() {}
void IpConfigureTool::RevertChange() {}
void IpConfigureTool::ConfirmChange() {}
void IpConfigureTool::on_toolButton_top_clicked() {}
void IpConfigureTool::on_toolButton_close_clicked() {}
void IpConfigureTool::on_treeWidget_itemClicked(QTreeWidgetItem*, int) {}
void IpConfigureTool::on_treeWidget_itemDoubleClicked(QTreeWidgetItem*, int) {}
