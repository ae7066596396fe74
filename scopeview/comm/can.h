// The CAN link: a placeholder that reaches no device. Open succeeds without an event, Send does
// nothing, Close reports the link closed.
#pragma once

#include <string>

#include "link_base.h"

class CAN : public QzProtocol::Link {
  Q_OBJECT

 public:
  explicit CAN(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
};
