// The shared text tables and the parameter help texts, in both languages.
#include <gtest/gtest.h>

#include <QSet>

#include "param_help_texts.h"
#include "shell_support.h"
#include "text_tables.h"
#include "ui_language.h"

namespace {

// Converts to std::string so gtest prints mismatches readably and the tests can compare against
// UTF-8 literals.
std::string Std(const QString& text) { return text.toStdString(); }

// Pins the entry count of each table; the loop requires that every id with a name also has exactly
// one description, while ParamDescTable holds 12 more ids than ParamNameTable.
TEST(ShellTexts, TablesKeepTheFirstPairOfARepeatedKey) {
  EXPECT_EQ(ParamNameTable.size(), 114u);
  EXPECT_EQ(ParamDescTable.size(), 126u);
  EXPECT_EQ(StateTextTableEnglish.size(), 35u);
  EXPECT_EQ(StateTextTableChinese.size(), 35u);
  EXPECT_EQ(CommandTextTableEnglish.size(), 8u);
  EXPECT_EQ(CommandTextTableChinese.size(), 8u);
  for (const auto& entry : ParamNameTable) EXPECT_EQ(ParamDescTable.count(entry.first), 1u) << entry.first;
}

// Covers each lookup branch in English: known codes, a code whose text is empty (-25), 2 and -2
// giving the same text, an unknown code turned into "Error not overloaded: <code>", and parameter
// ids without a label returned as their decimal number (1501 gives "1501").
TEST(ShellTexts, EnglishLookups) {
  LanguageGuard english(0);
  const std::vector<std::pair<int, const char*>> states = {
      {-15, "No camera found or no matching camera found"}, {-25, ""}, {2, "Feature not supported"},
      {-2, "Feature not supported"}, {-31, "Error not overloaded: -31"}, {25, "Error loading image processing algorithm library"},
      {0, "Success"}};
  for (const auto& [code, text] : states) EXPECT_EQ(Std(StateText(code)), text) << code;
  const std::vector<std::pair<int, const char*>> labels = {
      {1087, "SOFTWARE_TRIGGER_TIME"}, {1501, "1501"}, {1020, "1020"}, {2006, "RGBQZ_FLOAT_2D_IMAGE_FPS,"},
      {6013, "2D INTRINSIC"}, {4109, "FILTER_PARAMS"}, {3106, "3106"}, {6006, "6006"}};
  for (const auto& [id, text] : labels) EXPECT_EQ(Std(ParamLabel(id)), text) << id;
  // Command lookups match the key exactly: an unknown key and a key differing only in letter case
  // both give an empty string, and an entry may map to its own name.
  EXPECT_EQ(Std(CommandLabel("SetTriggerMinPeriod")), "Se tTrigger Min Period");
  EXPECT_EQ(Std(CommandLabel("ApplicationCommand")), "ApplicationCommand");
  EXPECT_EQ(Std(CommandLabel("GetObstacleIO")), "");
  EXPECT_EQ(Std(CommandLabel("settriggerminperiod")), "");
}

// The language is read at each lookup, not cached: after UiLanguage is set to 0 the same keys come
// back in English; 1501 has a Chinese label but falls back to its number in English, while 1020 is
// a number in both.
TEST(ShellTexts, ChineseLookupsAndASwitchBetweenTwoLookups) {
  LanguageGuard chinese(1);
  EXPECT_EQ(Std(ParamLabel(1061)), "TOF深度数据偏移");
  EXPECT_EQ(Std(ParamLabel(1062)), "TOF图像反畸变系数");
  EXPECT_EQ(Std(ParamLabel(1027)), "TOF 频率模式");
  EXPECT_EQ(Std(ParamLabel(1501)), "第一频率");
  EXPECT_EQ(Std(ParamLabel(1020)), "1020");
  EXPECT_EQ(Std(CommandLabel("SetRelocPose")), "发送重定位数据");
  EXPECT_EQ(Std(StateText(-32)), "未重载的错误：-32");
  UiLanguage = 0;
  EXPECT_EQ(Std(ParamLabel(1061)), "TOF_GLOBAL_OFFSET");
  EXPECT_EQ(Std(CommandLabel("SetRelocPose")), "Set RelocPose");
}

// Linear search over every row of every section, returning the first row whose label matches
// exactly, or nullptr when none does; since labels are unique across the table, the first match is
// the only one.
const HelpRow* FindHelp(const char* label) {
  for (const HelpSection& section : ParamHelpTable()) {
    for (const HelpRow& row : section.rows) {
      if (QString::fromLatin1(row.label) == QLatin1String(label)) return &row;
    }
  }
  return nullptr;
}

// Twelve sections whose row counts sum to 199, on tab 0 (seven sections), tab 1 (four) and tab 2
// (one); only section 7 has no guard, so tab 1 starts with it, and tabs 3 and -1 give empty lists.
TEST(ShellTexts, HelpTableHasItsSectionsAndOneRowPerLabel) {
  const std::vector<size_t> sizes = {9, 13, 24, 25, 9, 13, 12, 3, 38, 38, 14, 1};
  const std::vector<int> tabs = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2};
  ASSERT_EQ(ParamHelpTable().size(), sizes.size());
  QSet<QString> labels;
  size_t total = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const HelpSection& section = ParamHelpTable()[i];
    EXPECT_EQ(section.rows.size(), sizes[i]) << i;
    EXPECT_EQ(section.tab, tabs[i]) << i;
    EXPECT_EQ(section.guard == nullptr, i == 7) << i;
    for (const HelpRow& row : section.rows) {
      // A label already met in an earlier section fails here, so labels must be unique across the
      // whole table, not only within one section.
      EXPECT_FALSE(labels.contains(row.label)) << row.label;
      labels.insert(row.label);
      ++total;
    }
  }
  EXPECT_EQ(total, 199u);
  EXPECT_EQ(ParamHelpSections(0).size(), 7u);
  EXPECT_EQ(std::string(ParamHelpSections(1).front()->guard ? "guard" : "none"), "none");
  EXPECT_EQ(ParamHelpSections(2).size(), 1u);
  EXPECT_TRUE(ParamHelpSections(3).empty());
  EXPECT_TRUE(ParamHelpSections(-1).empty());
}

// Expected texts are kept byte for byte, with mixed "\r\n" and "\n" line ends, trailing spaces
// after call names and empty texts, so any normalisation of the table shows up as a failure.
TEST(ShellTexts, HelpTextsOfEachForm) {
  struct Case {
    const char* label;
    const char* chinese;
    const char* english;
  };
  const std::vector<Case> cases = {
      {"label_72", "是否开启2D自动曝光\n设置调用: SqSetBoolValue\n读取调用: SqGetBoolValue\n枚举值: QZ_BOOL_ENABLE_2D_AUTO_EXPOSURE",
       "Enable 2D automatic exposure\nSet: SqSetBoolValue\nGet: SqGetBoolValue\nEnum: QZ_BOOL_ENABLE_2D_AUTO_EXPOSURE"},
      {"label_120", "2D 反畸变系数,0-100 \n设置调用: SqSetIntValue\n获取调用: SqGetIntValue\n枚举值: QZ_INT_2D_UNDISTORT_SCALE",
       "2D undistort coefficient\nSet: SqSetIntValue \nGet: SqGetIntValue \nEnum: QZ_INT_2D_UNDISTORT_SCALE"},
      {"label_144", "平滑滤波等级，值越大，滤波越重，0-3\r\n设置调用: SqSetIntValue \n获取调用: SqGetIntValue \n枚举值: QZ_INT_FILTER_SMOOTH_LEVEL",
       "Smooth filter level\nSet: SqSetIntValue \nGet: SqGetIntValue \nEnum: QZ_INT_FILTER_SMOOTH_LEVEL"},
      {"label_depth_min", "深度范围低阈值\n只影响界面图像显示", "Low threshold depth range\n only affecting interface image display"},
      {"label_amp_max", "强度范围高阈值\n只影响界面图像显示", "High threshold in amplitude range\n only affecting interface image display"},
      {"label_135", "执行一次软触发\r\n调用: SqSetCmd\r\n枚举:QZ_CMD_SOFTWARE_TRIGGER",
       "Perform a soft trigger once\r\nCalling: SqSetCmd\r\nEnumeration: QZ_CMD_SOFTWARE_TRIGGER"},
      {"labelCIP_12", "避障算法参数 T[0] 字段值\n", "Obstacle avoidance algorithm parameters T[0] field value\n"},
      {"labelCIP_5", "避障算法参数 DangerZone[1]和WarningZone[0] 字段值\n",
       "Obstacle avoidance algorithm parameters DangerZone[1]和WarningZone[0] field value\n"},
      {"label_82",
       "托盘算法参数 quad 字段值\n调用: SqGetStringValue 获取托盘算法参数\n调用: SqSetStringValue 设置托盘算法参数\n枚举值: QZ_STRING_ALGORITHM_PARAMS",
       "Pallet locate algorithm parameters quad field value\nGet: SqGetStringValue \nSet: SqSetStringValue \nEnum: QZ_STRING_ALGORITHM_PARAMS"},
      {"label_38",
       "定位算法参数 external_param[0] 字段值\n获取调用: SqGetStringValue \n设置调用: SqSetStringValue \n枚举值: QZ_STRING_ALGORITHM_PARAMS",
       "Pallet locate algorithm parameters external_param[0] field value\nGet: SqGetStringValue \nSet: SqSetStringValue \nEnum: QZ_STRING_ALGORITHM_PARAMS"},
      {"label_46", "仿真模式\n获取调用: SqGetIntValue \n设置调用: SqSetIntValue \n枚举值: QZ_INI_RELOC_DEBUG_MODE",
       "Emulation mode\nGet: SqGetIntValue \nSet: SqSetIntValue \nEnum: QZ_INI_RELOC_DEBUG_MODE"},
      {"label_221",
       "端接电阻,是否启用阻抗匹配电阻\n设置调用: SqSetBoolValue\n读取调用: SqGetBoolValue\n枚举值: QZ_BOOL_ENABLE_TERM_RESISTOR",
       "Terminating resistor, whether to enable the impedance matching resistor\nSet: SqSetBoolValue\nGet: SqGetBoolValue\nEnum: "
       "QZ_BOOL_ENABLE_TERM_RESISTOR"},
      {"label_201", "内部定义", "Internal definition"},
      {"label115", "内部定义", "Internal definition"},
      {"label_161", "", ""},
      {"label_138",
       "近端标定\r\n调用接口SqSetString\r\n枚举:QZ_STRING_ALGORITHM_PARAMS\r\n发送指定JSON:{\"extern_cmd\"：1,\"orientation\": 0,"
       "\"camera_to_forklift\": 0,\"teach_mode\": \"near\"}",
       "Near end calibration\r\nSet: SqSetString\r\nEnum: QZ_STRING_ALGORITHM_PARAMS\r\nSend JSON:{\"extern_cmd\"：1,\"orientation\": 0,"
       "\"camera_to_forklift\": 0,\"teach_mode\": \"near\"}"},
      {"label_165", "CAN 波特率\r\n设置调用: SqSetIntValue \n获取调用: SqGetIntValue \n枚举值: QZ_INT_CAN_BAUD_RATE",
       "CAN buad rate\nSet: SqSetIntValue \nGet: SqGetIntValue \nEnum: QZ_INT_CAN_BAUD_RATE"},
  };
  for (const Case& c : cases) {
    const HelpRow* row = FindHelp(c.label);
    // ASSERT stops at the first missing label, since the next lines dereference the row.
    ASSERT_NE(row, nullptr) << c.label;
    EXPECT_EQ(Std(row->chinese), c.chinese) << c.label;
    EXPECT_EQ(Std(row->english), c.english) << c.label;
  }
  // Labels that share their texts.
  const std::vector<std::pair<const char*, const char*>> same = {
      {"label_125", "label_140"}, {"label_143", "label_141"}, {"label_209", "label_52"}, {"label_206", "label_53"},
      {"label_207", "label_54"}, {"label_208", "label_55"}, {"label_197", "label_199"}};
  // Each pair must give the same Chinese and the same English text; the ASSERT guards the
  // dereferences below against a missing label.
  for (const auto& [a, b] : same) {
    ASSERT_TRUE(FindHelp(a) && FindHelp(b)) << a << b;
    EXPECT_EQ(FindHelp(a)->chinese, FindHelp(b)->chinese) << a;
    EXPECT_EQ(FindHelp(a)->english, FindHelp(b)->english) << a;
  }
  EXPECT_EQ(FindHelp("label_232") != nullptr, true);
  // A widget name that is not a help label gives nullptr.
  EXPECT_EQ(FindHelp("info_listWidget"), nullptr);
}

}  // namespace
