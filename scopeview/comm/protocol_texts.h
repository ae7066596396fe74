// The captions that Protocol::UpdateLanguage writes: object name, Chinese and English text.
#pragma once

#include <vector>

struct ProtocolCaption {
  enum Kind {
    kCaption,  // label, button, check box or group title
    kLinkButton,  // an open/close button: its text also tells its link's state
  };
  const char* object;
  Kind kind;
  const char* chinese;
  const char* english;
};

// Every caption of the dialog in the order of the dialog's text tables, page by page.
const std::vector<ProtocolCaption>& ProtocolCaptions();

// The header rows of the two file tables.
struct ProtocolHeader {
  const char* table;
  std::vector<const char*> chinese;
  std::vector<const char*> english;
};
const std::vector<ProtocolHeader>& ProtocolHeaders();

// The words of the open/close buttons.
constexpr const char* kConnectChinese = "连接";
constexpr const char* kConnectEnglish = "Connect";
constexpr const char* kDisconnectChinese = "断开";
constexpr const char* kDisconnectEnglish = "Disconnect";
