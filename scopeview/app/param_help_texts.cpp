/*
 * Builds, once, a table of bilingual help texts for parameter labels, grouped into sections by tab
 * index and an optional guard name. Small builders compose each text from a first line plus the
 * set and get call names and the enum name. A Row gives one help to several labels, and Build
 * flattens every row into one HelpSection row per label. ParamHelpTable keeps the result in a
 * function-local static, and ParamHelpSections filters it by tab, returning pointers into that
 * static.
 */
#include "param_help_texts.h"

namespace {

// Raw first lines that have not yet been turned into QString. They are converted only when a
// FormO, FormP or FormV builder takes them through First.
struct Texts {
  const char* chinese;
  const char* english;
};

// A finished pair of texts, one per language, ready to be copied into the table's rows.
struct Help {
  QString chinese;
  QString english;
};

// The literals hold UTF-8, so every Chinese text goes through this conversion.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Set, get and feature name after the first line; forms A and B differ in the Chinese get word
// and the English line ends, form C also in the line break after the first line.
Help FormA(const char* cn, const char* en, const char* set, const char* get, const char* name) {
  // Example: FormA with English "3D Gain", SqSetIntValue, SqGetIntValue and QZ_INT_GAIN gives the
  // English text "3D Gain\nSet: SqSetIntValue\nGet: SqGetIntValue\nEnum: QZ_INT_GAIN". The Chinese
  // text has the same four lines with Chinese labels.
  return {Utf8(cn) + "\n" + Utf8("设置调用: ") + set + "\n" + Utf8("读取调用: ") + get + "\n" + Utf8("枚举值: ") + name,
          Utf8(en) + "\nSet: " + set + "\nGet: " + get + "\nEnum: " + name};
}

QString EnglishSetGet(const char* en, const char* set, const char* get, const char* name) {
  // Unlike FormA's English text, each line after Set ends in a space before its newline:
  // "...\nSet: X \nGet: Y \nEnum: Z".
  return Utf8(en) + "\nSet: " + set + " \nGet: " + get + " \nEnum: " + name;
}

Help FormB(const char* cn, const char* en, const char* set, const char* get, const char* name) {
  // Only the Chinese get label differs from FormA; the English text is shared with FormC through
  // EnglishSetGet.
  return {Utf8(cn) + "\n" + Utf8("设置调用: ") + set + "\n" + Utf8("获取调用: ") + get + "\n" + Utf8("枚举值: ") + name,
          EnglishSetGet(en, set, get, name)};
}

Help FormC(const char* cn, const char* en, const char* set, const char* get, const char* name) {
  // The Chinese first line ends in "\r\n", and the following lines end in a space plus "\n".
  return {Utf8(cn) + "\r\n" + Utf8("设置调用: ") + set + " \n" + Utf8("获取调用: ") + get + " \n" + Utf8("枚举值: ") + name,
          EnglishSetGet(en, set, get, name)};
}

// A setting of the viewer's own display.
Help FormD(const char* cn, const char* en) {
  // Has no call or enum lines, only a fixed second line saying the setting affects the on-screen
  // image. The English second line starts with a space after the newline.
  return {Utf8(cn) + "\n" + Utf8("只影响界面图像显示"), Utf8(en) + "\n only affecting interface image display"};
}

// A command.
Help FormK(const char* cn, const char* en, const char* call, const char* name) {
  // Has a call line and an enum line, all separated by "\r\n". Example: SqSetCmd with
  // QZ_CMD_RESTART_DEVICE gives English "Camera restart\r\nCalling: SqSetCmd\r\nEnumeration:
  // QZ_CMD_RESTART_DEVICE".
  return {Utf8(cn) + "\r\n" + Utf8("调用: ") + call + "\r\n" + Utf8("枚举:") + name,
          Utf8(en) + "\r\nCalling: " + call + "\r\nEnumeration: " + name};
}

// First lines of an application field: given whole, or made from the field's name.
Texts Lines(const char* cn, const char* en) { return {cn, en}; }

Help Field(const char* cn_before, const char* en_before, const char* field) {
  // Builds the first line from the field name. Example: OField("T[0]") gives English "Obstacle
  // avoidance algorithm parameters T[0] field value".
  return {Utf8(cn_before) + Utf8(field) + Utf8(" 字段值"), Utf8(en_before) + Utf8(field) + " field value"};
}
// One prefix per algorithm panel; the rest of the text comes from the FormO, FormP or FormV
// builder wrapped around the result.
Help OField(const char* f) { return Field("避障算法参数 ", "Obstacle avoidance algorithm parameters ", f); }
Help PField(const char* f) { return Field("托盘算法参数 ", "Pallet locate algorithm parameters ", f); }
Help VField(const char* f) { return Field("定位算法参数 ", "Pallet locate algorithm parameters ", f); }
// These two overloads let FormO, FormP and FormV accept either raw Lines or an already built
// Field.
Help First(const Texts& t) { return {Utf8(t.chinese), Utf8(t.english)}; }
// An already built Help passes through unchanged.
Help First(const Help& h) { return h; }

// Obstacle-avoidance field.
template <typename F>
Help FormO(const F& first) {
  // An obstacle-avoidance text is only its first line plus a trailing newline. The call names for
  // those fields sit on the shared rows further down the table.
  const Help h = First(first);
  return {h.chinese + "\n", h.english + "\n"};
}

// Pallet-location field.
template <typename F>
Help FormP(const F& first) {
  const Help h = First(first);
  // Every pallet field carries the same three fixed lines for the string parameter calls, get
  // before set.
  return {h.chinese + "\n" + Utf8("调用: SqGetStringValue 获取托盘算法参数") + "\n" +
              Utf8("调用: SqSetStringValue 设置托盘算法参数") + "\n" + Utf8("枚举值: QZ_STRING_ALGORITHM_PARAMS"),
          h.english + "\nGet: SqGetStringValue \nSet: SqSetStringValue \nEnum: QZ_STRING_ALGORITHM_PARAMS"};
}

// Vision-location field; without calls the application-parameters string.
template <typename F>
Help FormV(const F& first, const char* get = "SqGetStringValue", const char* set = "SqSetStringValue",
           const char* name = "QZ_STRING_ALGORITHM_PARAMS") {
  const Help h = First(first);
  // Get comes before Set here, the reverse of FormA. The mapping and location rows pass bool calls
  // and the two debug rows int calls in place of the string defaults.
  return {h.chinese + "\n" + Utf8("获取调用: ") + get + " \n" + Utf8("设置调用: ") + set + " \n" + Utf8("枚举值: ") + name,
          h.english + "\nGet: " + get + " \nSet: " + set + " \nEnum: " + name};
}

// Internal() gives a fixed "internal definition" text in both languages, and Empty() gives two
// empty strings.
Help Internal() { return {Utf8("内部定义"), "Internal definition"}; }
Help Empty() { return {}; }
// Full() gives whole texts that are written out by hand and used unchanged.
Help Full(const char* cn, const char* en) { return {Utf8(cn), Utf8(en)}; }

// One or more labels that share their texts.
struct Row {
  // Every label in this list gets its own copy of the same help texts when Build flattens the
  // table.
  std::vector<const char*> labels;
  Help help;
};

// tab is the value ParamHelpSections filters on. guard is copied into HelpSection as given, and is
// null for section 8.
struct Section {
  int tab;
  const char* guard;
  std::vector<Row> rows;
};

// Builds a new vector on every call; ParamHelpTable calls it only once.
std::vector<HelpSection> Build() {
  // Sections 1 to 7 use tab 0, sections 8 to 11 tab 1 and section 12 tab 2. Section and row order
  // is kept in the result.
  const std::vector<Section> sections = {
    // 1
    {0, "group_imgshow_set", {
        {{"label_depth_min"}, FormD("深度范围低阈值", "Low threshold depth range")},
        {{"label_depth_max"}, FormD("深度范围高阈值", "High threshold in depth range")},
        {{"label_amp_min"}, FormD("强度范围低阈值", "Low threshold amplitude range")},
        {{"label_amp_max"}, FormD("强度范围高阈值", "High threshold in amplitude range")},
        {{"label_30"}, Full("点云强稳功能，点云消失时开启", "Point cloud strong stability function, enabled when the point cloud disappears")},
        {{"label_19"}, FormD("是否在界面点云图上显示相机模型", "Is the camera model displayed on the interface point cloud map")},
        {{"label_60"}, Full("是否在界面点云图上显示伪彩色\n开启RGB对齐并开启RGB流显示RGB伪彩色\n开启RGB对齐并关闭RGB流显示深度伪色彩\n只影响界面图像显示", "Whether to display pseudo colors on the interface point cloud map\n enable RGB alignment and enable RGB stream display of RGB pseudo colors\n enable RGB alignment and disable RGB stream display of depth pseudo colors\n only affecting the interface image display")},
        {{"label_122"}, Full("图像强同步\r\n开启强同步后，界面刷新帧率将会不准确", "Image strong synchronization\r\nAfter enabling strong synchronization, the refresh frame rate of the interface will be inaccurate")},
        {{"label_129"}, Full("保留干扰帧\n是否在新帧返回干扰帧时刷新图像\n只影响界面显示", "Preserve interfering frames\nWhether to refresh the image when returning interfering frames in new frames\nOnly affects interface display")},
    }},
    // 2
    {0, "gb_rgb_ctrl", {
        {{"label_72"}, FormA("是否开启2D自动曝光", "Enable 2D automatic exposure", "SqSetBoolValue", "SqGetBoolValue", "QZ_BOOL_ENABLE_2D_AUTO_EXPOSURE")},
        {{"label_73"}, FormA("自动曝光的目标强度", "Target amplitude value when 2D automatic exposure enabled", "SqSetIntValue", "SqGetIntValue", "QZ_INT_2D_AUTO_EXPOSURE_LEVEL")},
        {{"label_69"}, FormA("2D曝光值", "2D exposure value when auto_exposure disabled", "SqSetIntValue", "SqGetIntValue", "QZ_INT_2D_MANUAL_EXPOSURE")},
        {{"label_5"}, FormA("2D像素合并，参考QZ_BINNING_MODE", "2D pixel merge, reference QZ_ BINNING_ MODE", "SqSetIntValue", "SqGetIntValue", "QZ_INT_2D_BINNING_MODE")},
        {{"label_4"}, FormA("2D反畸变使能", "2D Undistort", "SqSetBoolValue", "SqGetBoolValue", "QZ_BOOL_ENABLE_2D_UNDISTORT")},
        {{"label_68"}, FormA("2D增益值", "2D Gain", "SqSetIntValue", "SqGetIntValue", "QZ_INT_2D_MANUAL_GAIN")},
        {{"label_120"}, FormB("2D 反畸变系数,0-100 ", "2D undistort coefficient", "SqSetIntValue", "SqGetIntValue", "QZ_INT_2D_UNDISTORT_SCALE")},
        {{"label_209"}, Full("设置ROI区域的左上角x的坐标\n对应: SqSetROI 函数的第二个参数\n", "Set the coordinates of the top left corner x of the ROI area\nCall:SqSetROI, the second parameter")},
        {{"label_206"}, Full("设置ROI区域的左上角y的坐标\n对应: SqSetROI 函数的第三个参数\n", "Set the coordinates of the top left corner y of the ROI area\nCall:SqSetROI, the third parameter")},
        {{"label_207"}, Full("设置ROI区域的宽度\n对应: SqSetROI 函数的第四个参数\n", "Set the width of the ROI area\nCall: SqSetROI, the fourth parameter")},
        {{"label_208"}, Full("设置ROI区域的高度\n对应: SqSetROI 函数的第五个参数\n", "Set the height of the ROI area\nCall: SqSetROI, the difth parameter")},
        {{"label_200", "label_202"}, Empty()},
    }},
    // 3
    {0, "gb_tof_ctrl", {
        {{"label_9"}, FormA("3D像素合并，参考QZ_BINNING_MODE", "3D pixel merge, reference QZ_ BINNING_ MODE", "SqSetIntValue", "SqGetIntValue", "QZ_INT_3D_BINNING_MODE")},
        {{"label_28"}, FormA("3D多机模式，在多台相机情况下排除其他相机干扰", "3D multi camera mode, eliminating interference from other cameras in the case of multiple cameras", "SqSetBoolValue", "SqGetBoolValue", "QZ_BOOL_ENABLE_MULTI_MACHINE")},
        {{"label_8"}, FormA("RGBD对齐，分辨率和坐标保持一致。支持两种方式，以depth为准或者rgb为准", "RGBD Align, make image resolution and coordinate the same", "SqSetIntValue", "SqGetIntValue", "QZ_INT_RGBD_ALIGN_MODE")},
        {{"label_43"}, FormA("3D高曝光", "3D First exposure", "SqSetIntValue", "SqGetIntValue", "QZ_INT_FIRST_EXPOSURE")},
        {{"label_44"}, FormA("3D低曝光", "3D Second exposure, not used when HDR disabled", "SqSetIntValue", "SqGetIntValue", "QZ_INT_SECOND_EXPOSURE")},
        {{"label_65"}, FormA("3D增益", "3D Gain", "SqSetIntValue", "SqGetIntValue", "QZ_INT_GAIN")},
        {{"label_52"}, Full("设置ROI区域的左上角x的坐标\n对应: SqSetROI 函数的第二个参数\n", "Set the coordinates of the top left corner x of the ROI area\nCall:SqSetROI, the second parameter")},
        {{"label_53"}, Full("设置ROI区域的左上角y的坐标\n对应: SqSetROI 函数的第三个参数\n", "Set the coordinates of the top left corner y of the ROI area\nCall:SqSetROI, the third parameter")},
        {{"label_54"}, Full("设置ROI区域的宽度\n对应: SqSetROI 函数的第四个参数\n", "Set the width of the ROI area\nCall: SqSetROI, the fourth parameter")},
        {{"label_55"}, Full("设置ROI区域的高度\n对应: SqSetROI 函数的第五个参数\n", "Set the height of the ROI area\nCall: SqSetROI, the difth parameter")},
        {{"label_29"}, FormA("3D反畸变使能", "3D Undistort", "SqSetBoolValue", "SqGetBoolValue", "QZ_BOOL_ENABLE_3D_UNDISTORT")},
        {{"label_36"}, FormA("编码模式", "Encoding Mode", "SqSetIntValue", "SqGetIntValue", "QZ_INT_CODE_MODE")},
        {{"label_118"}, FormA("HDR 使能，使用多个曝光实现更大动态范围，会降低部分帧率", "HDR Enable, use multi exposure", "SqSetBoolValue", "SqGetBoolValue", "QZ_BOOL_ENABLE_MULTI_EXPOSURE_HDR")},
        {{"label_116"}, FormA("自动曝光，HDR使能时不可开启", "Enable 3D automatic exposure, not support when hdr enabled", "SqSetBoolValue", "SqGetBoolValue", "QZ_BOOL_ENABLE_3D_AUTO_EXPOSURE")},
        {{"label_115"}, FormA("自动曝光的目标强度", "Target value when 3D automatic exposure enabled", "SqSetIntValue", "SqGetIntValue", "QZ_INT_3D_AUTO_EXPOSURE_LEVEL")},
        {{"label_106"}, FormB("3D 反畸变系数,0-100 ", "3D undistort coefficient", "SqSetIntValue", "SqGetIntValue", "QZ_INT_3D_UNDISTORT_SCALE")},
        {{"label_105"}, Full("3D 帧率，最终输出帧率与曝光和HDR模式有关\n设置调用: SqSetIntValue \n获取调用: SqGetIntValue\n枚举值: QZ_INT_3D_FPS", "3D Frame rate\nSet: SqSetIntValue \nGet: SqGetIntValue \nEnum: QZ_INT_3D_FPS")},
        {{"label_130"}, FormB("自动曝光上限", "Automatic exposure limit", "SqSetIntValue", "SqGetIntValue", "QZ_INT_3D_AUTO_EXPOSURE_MAX")},
        {{"label_160"}, FormB("自动曝光下限", "Automatic exposure limit", "SqSetIntValue", "SqGetIntValue", "QZ_INT_3D_AUTO_EXPOSURE_MIN")},
        {{"label_218"}, Full("频率模式，选择使用几个调制频率，影响测距范围和帧率\n设置调用: SqSetIntValue\n读取调用: SqGetIntValue", "TOF Frequency Mode, use single/double/triple frequency\nSet: SqSetIntValue\nGet: SqGetIntValue")},
        {{"label_231"}, FormA("炫光等级[0-3]，数值越大炫光过滤越强 ", "Glare level [0-3], the higher the value, the stronger the glare filtering", "SqSetIntValue", "SqGetIntValue", "QZ_INT_3D_GLARE_LEVEL")},
        {{"label_233"}, FormA("多机算法灵敏度[0-3]，0关闭，1~3等级数值越大越灵敏 ", "The sensitivity of the multi-machine algorithm [0-3], 0 off, and the larger the value of 1~3, the more sensitive ", "SqSetIntValue", "SqGetIntValue", "QZ_INT_MULTI_DETEC_LEVEL")},
        {{"label_203", "label_204"}, Empty()},
    }},
    // 4
    {0, "group_filter", {
        {{"label_25"}, FormA("深度最小值，深度过小置为无效（0）", "Minimum depth, smaller value will set to 0", "SqSetIntValue", "SqGetIntValue", "QZ_INT_MIN_DEPTH")},
        {{"label_26"}, FormA("深度最大值，深度过大置为无效（0）", "Maximum depth, larger value will set to 0", "SqSetIntValue", "SqGetIntValue", "QZ_INT_MAX_DEPTH")},
        {{"label_17"}, FormA("强度最小值，强度过小深度值置为无效（0）", "Minimum Amplitude value, depth will set to 0 when amplitude is too small", "SqSetIntValue", "SqGetIntValue", "QZ_INT_MIN_AMPLITUDE")},
        {{"label_18"}, FormA("强度最大值，强度过大深度值置为无效（0）", "Maximum Amplitude value, depth will set to 0 when amplitude is too large", "SqSetIntValue", "SqGetIntValue", "QZ_INT_MAX_AMPLITUDE")},
        {{"label_10", "label_13", "label_11", "label_15", "label_31", "label115", "label_12", "label_16", "label_48", "label_49", "label_14", "label_32", "label_151"}, Internal()},
        {{"label_34"}, FormA("滤波模式，参考QZ_FILTER_MODE", "Filtering mode, reference to QZ_FILTER_MODE", "SqSetIntValue", "SqGetIntValue", "QZ_INT_FILTER_MODE")},
        {{"label_35"}, FormA("自动滤波等级", "Simple filtering level", "SqSetFloatValue", "SqGetFloatValue", "QZ_FLOAT_FILTER_LEVEL")},
        {{"label_144"}, FormC("平滑滤波等级，值越大，滤波越重，0-3", "Smooth filter level", "SqSetIntValue", "SqGetIntValue", "QZ_INT_FILTER_SMOOTH_LEVEL")},
        {{"label_145"}, FormC("噪声滤波等级，值越大，滤波越重，0-3", "Noise filter level", "SqSetIntValue", "SqGetIntValue", "QZ_INT_FILTER_NOISE_LEVEL")},
        {{"label_146"}, FormC("时域滤波等级，值越大，滤波越重，0-3", "Time zone filter level", "SqSetIntValue", "SqGetIntValue", "QZ_INT_FILTER_TIME_LEVEL")},
        {{"label_175"}, FormA("小信号测量，可能检测到信噪比较低的数据，包括远距离数据导致多周期问题", "low signal detect,Data with low signal-to-noise ratios may be detected, including data at a distance, causing multi-cycle issues", "SqSetIntValue", "SqGetIntValue", "QZ_INT_FILTER_DETECT_LOW_SIGNAL")},
        {{"label_222"}, FormA("置信度[0-1]，越小则保留越多数据", "Confidence level [0-1], the lower the more data is retained", "SqSetFloatValue", "SqGetFloatValue", "QZ_FLOAT_CONFIDENCE")},
        {{"label_230"}, FormA("滤波填充等级[0, 3]，值越大，滤波越强", "Filter fill level [0, 3], the higher the value, the stronger the filtering", "SqSetIntValue", "SqGetIntValue", "QZ_INT_FILTER_FILL_LEVEL")},
    }},
    // 5
    {0, "widget_hard_interface", {
        {{"label_162"}, FormC("IO 输出模式", "IO work mode", "SqSetIntValue", "SqGetIntValue", "QZ_INT_IO_WORK_MODE")},
        {{"label_163"}, FormC("IO 用户控制模式", "IO output state", "SqSetIntValue", "SqGetIntValue", "QZ_INT_IO_OUTPUT_STATE")},
        {{"label_165"}, FormC("CAN 波特率", "CAN buad rate", "SqSetIntValue", "SqGetIntValue", "QZ_INT_CAN_BAUD_RATE")},
        {{"label_166"}, FormC("MODBUS 地址", "Modbus addr.", "SqSetIntValue", "SqGetIntValue", "QZ_INT_MODBUS_ADDR")},
        {{"label_167"}, FormC("CAN 协议类型", "CAN protocol type", "SqSetIntValue", "SqGetIntValue", "QZ_INT_CAN_PROTOCOL_TYPE")},
        {{"label_168"}, FormC("CAN 地址", "CAN address", "SqSetIntValue", "SqGetIntValue", "QZ_INT_CAN_NODE_ID")},
        {{"label_220"}, FormA("IO输出接口模式,可配置开漏模式和推挽模式", "IO output interface mode, configurable open-drain and push-pull modes", "SqSetIntValue", "SqGetIntValue", "QZ_INT_IO_HARDWARE_WORK_MODE")},
        {{"label_221"}, FormA("端接电阻,是否启用阻抗匹配电阻", "Terminating resistor, whether to enable the impedance matching resistor", "SqSetBoolValue", "SqGetBoolValue", "QZ_BOOL_ENABLE_TERM_RESISTOR")},
        {{"label_232"}, Full("获取IO输入输出状态,只可获取: SqGetIntValue\n枚举值: QZ_INT_IO_INPUT_STATUS", "Obtain the I/O input and output status, which can only be obtained\nGet: SqGetIntValue\nEnum: QZ_INT_IO_INPUT_STATUS")},
    }},
    // 6
    {0, "widget_tigger", {
        {{"label_99"}, FormA("触发模式，参考QZ_TRIGGER_MODE", "Trigger mode, reference QZ_TRIGGER_MODE", "SqSetIntValue", "SqGetIntValue", "QZ_INT_TRIGGER_MODE")},
        {{"label_125", "label_140"}, FormB("触发延时(us)", "Trigger delay time(us)", "SqSetIntValue", "SqGetIntValue", "QZ_INT_TRIGGER_DELAY_TIME")},
        {{"label_100"}, Full("滤波时间\n设置调用: SqSetIntValue\n读取调用: SqGetIntValue\n枚举值:QZ_INT_HARDWARE_TRIGGER_FILTER_TIME", "Trigger filtering time\nSet: SqSetIntValue \nGet: SqGetIntValue \nEnum: QZ_INT_HARDWARE_TRIGGER_FILTER_TIME")},
        {{"label_101"}, Full("间隔时间\n设置调用: SqSetIntValue\n读取调用: SqGetIntValue\n枚举值:QZ_INT_TRIGGER_MIN_PERIOD_TIME", "Trigger interval time\nSet: SqSetIntValue \nGet: SqGetIntValue \nEnum: QZ_INT_TRIGGER_MIN_PERIOD_TIME")},
        {{"label_135"}, FormK("执行一次软触发", "Perform a soft trigger once", "SqSetCmd", "QZ_CMD_SOFTWARE_TRIGGER")},
        {{"label_124"}, Full("帧同步\r\n设置调用: SqSetBoolValue\n读取调用: SqGetBoolValue\n枚举值: QZ_BOOL_ENABLE_SYNC_FRAME", "Sync Frame\nSet: SqSetBoolValue\nGet: SqGetBoolValue\nEnum: QZ_BOOL_ENABLE_SYNC_FRAME")},
        {{"label_142"}, FormC("最小触发间隔", "Trigger min period", "SqSetIntValue", "SqGetIntValue", "QZ_INT_TRIGGER_MIN_PERIOD_TIME")},
        {{"label_143", "label_141"}, Full("单次触发帧数\r\n设置调用: SqSetIntValue \n获取调用: SqGetIntValue \n枚举值: QZ_INT_TRIGGER_FRAME_COUNT", "Frame count of single trigger\nSet: SqSetIntValue\nGet: SqGetIntValue \nEnum: QZ_INT_TRIGGER_FRAME_COUNT")},
        {{"label_61", "label_56", "label_170"}, Empty()},
    }},
    // 7
    {0, "gb_camera_ctrl", {
        {{"label_117"}, FormB("算法运行从设备移到上位机，可以按模块设置, 0-4095", "Move calculate from device to upper computer, 0-4095", "SqSetIntValue", "SqGetIntValue", "QZ_INT_CALCULATE_UP")},
        {{"label_123"}, Full("切换取帧模式\r\n注册调用: SqRegisterFrameCallback\r\n解注册调用: SqUnregisterFrameCallback", "Switch frame retrieval mode\r\nRegistration call: SqRegisterFrameCallback\r\nUnregistration call: SqUnregisterFrameCallback")},
        {{"label_213"}, Full("用户自定义ID\n调用: SqGetStringValue 获取\n调用: SqSetStringValue 设置\n枚举值: QZ_STRING_CUSTOM_ID", "User custom ID\nGet: SqGetStringValue \nSet: SqSetStringValue \nEnum: QZ_STRING_CUSTOM_ID")},
        {{"label_131"}, Full("获取内外参\r\n调用: SqGetCameraCalibParams\r\n2D参数: QZ_IMAGE_2D\r\n3D参数: QZ_IMAGE_3D\r\n3D外参枚举:QZ_PTR_3D_EXTRIC_PARAM", "Get intrinsic parameter\r\nCall: SqGetCameraCalibParams\r\n2D type: QZ_IMAGE_2D\r\n3D type: QZ_IMAGE_3D\r\nenum: QZ_PTR_3D_EXTRIC_PARAM")},
        {{"label_132"}, Full("恢复出厂设置\r\n调用: SqSetCmd\r\n枚举:QZ_CMD_RESET_PARAM", "Reset settings\r\nCalling: SqSetCommand\r\nEnumeration: QZ_CMD_RESET_PARAM")},
        {{"label_133"}, FormK("固件升级", "Upgrade camera firmware", "SqSetStringValue", "QZ_STRING_FIRMWARE_NAME")},
        {{"label_134"}, FormK("相机重启", "Camera restart", "SqSetCmd", "QZ_CMD_RESTART_DEVICE")},
        {{"label_147"}, Full("保存到指定的配置\r\n设置调用: SqSetIntValue \n获取调用: SqGetIntValue \n枚举值: QZ_INT_SAVE_PARAMS_GROUP", "Save configure as selected group\nSet: SqSetIntValue \nGet: Not support\nEnum: QZ_INT_SAVE_PARAMS_GROUP")},
        {{"label_148"}, Full("加载指定的配置\r\n设置调用: SqSetIntValue \n获取调用: SqGetIntValue \n枚举值: QZ_INT_LOAD_PARAMS_GROUP", "Load configure from selected group\nSet: SqSetIntValue \nGet: Not support\nEnum: QZ_INT_LOAD_PARAMS_GROUP")},
        {{"label_149"}, Full("导出配置到文件\r\n设置调用: SqSetStringValue \n获取调用: 不支持 \n枚举值: QZ_STRING_EXPORT_PARAMS_TO_FILE", "Export current configure to local file\nSet: SqSetStringValue \nGet: Not support \nEnum: QZ_STRING_EXPORT_PARAMS_TO_FILE")},
        {{"label_150"}, Full("从文件加载配置\r\n设置调用: SqSetStringValue \n获取调用: 不支持 \n枚举值: QZ_STRING_IMPORT_PARAMS_FROM_FILE", "Import configure from local file\nSet: SqSetStringValue \nGet: Not support \nEnum: QZ_STRING_IMPORT_PARAMS_FROM_FILE")},
        {{"label_161"}, Empty()},
    }},
    // 8
    {1, nullptr, {
        {{"label_inside_app"}, FormA("设置内置应用算法，参考QZ_ALGORITHM_MODE", "Set built-in application algorithms, refer to QZ_ALGORITHM_MODE", "SqSetIntValue", "SqGetIntValue", "QZ_INT_ALGORITHM_MODE")},
        {{"label_work_mode"}, FormA("设置相机的工作模式，断开连接后相机是否继续工作，参考QZ_CAMERA_WORK_MODE", "Set the working mode of the camera, whether keep heartbeat. Refer to QZ_CAMERA_WORK_MODE", "SqSetIntValue", "SqGetIntValue", "QZ_INT_WORK_MODE")},
        {{"label_59"}, Full("当前选择的算法的版本号\n设置调用:不支持 \n读取调用: SqGetStringValue\n枚举值: QZ_STRING_ALGORITHM_VERSION", "The version number of the currently selected algorithm\nSet: Not support \nGet: SqGetStringValue\nEnum: QZ_STRING_ALGORITHM_VERSION")},
    }},
    // 9
    {1, "widget_waican", {
        {{"label_33"}, FormO(OField("ZoneIndex"))},
        {{"labelCIP_9"}, FormO(Lines("避障算法参数 x 轴相机角度，最后转化为旋转矩阵", "Obstacle avoidance algorithm parameters x camera angle, finally converted into a rotation matrix"))},
        {{"labelCIP_8"}, FormO(Lines("避障算法参数 y 轴相机角度，最后转化为旋转矩阵", "Obstacle avoidance algorithm parameters y camera angle, finally converted into a rotation matrix"))},
        {{"labelCIP_11"}, FormO(Lines("避障算法参数 z 轴相机角度，最后转化为旋转矩阵", "Obstacle avoidance algorithm parameters z camera angle, finally converted into a rotation matrix"))},
        {{"labelCIP_12"}, FormO(OField("T[0]"))},
        {{"labelCIP_13"}, FormO(OField("T[1]"))},
        {{"labelCIP_14"}, FormO(OField("T[2]"))},
        {{"labelCIP_10", "label_190"}, FormO(OField("DangerZone[0]"))},
        {{"labelCIP_5"}, FormO(Lines("避障算法参数 DangerZone[1]和WarningZone[0] 字段值", "Obstacle avoidance algorithm parameters DangerZone[1]和WarningZone[0] field value"))},
        {{"labelCIP_2", "label_184"}, FormO(OField("WarningZone[1]"))},
        {{"labelCIP_3", "label_185"}, FormO(OField("WarningZone[2]"))},
        {{"labelCIP_6", "label_186"}, FormO(OField("WarningZone[3]"))},
        {{"labelCIP_4", "label_187"}, FormO(OField("WarningZone[4]"))},
        {{"labelCIP_7", "label_188"}, FormO(OField("WarningZone[5]"))},
        {{"labelCIP_15"}, Full("避障结果输出\n0：安全；1：减速；2：急停；3：预警：无效值\n调用: SqSpecialControl 获取避障结果 command参数: GetObstacleIO\n不支持设置\n", "Obstacle avoidance result output\n0: obstacle free; 1: Early warning; 2: Alarm; Other: Invalid value\nGet: SqSpecialControl  command param: GetObstacleIO\nSetting not supported\n")},
        {{"label_119"}, Full("算法输出的当前避障状态\r\n不可设置\r\n读取调用: SqGetPtrValue\n枚举值: QZ_PTR_ALGORITHM_OUTPUT\r\n参考: QzAvoidanceOutput", "The current obstacle avoidance state output by the algorithm is not settable.\r\nRead: SqGetPtrValue\nEnumeration value: QZ_ PTR_ ALGORITHM_ OUTPUT\r\nReference: QzAvoidanceOutput")},
        {{"label_98"}, FormO(OField("simple_output"))},
        {{"label_126"}, FormO(OField("none_semantic_cluster_output"))},
        {{"label_127"}, FormO(OField("semantics"))},
        {{"label_182"}, Full("避障算法参数 WarningZone 和 DangerZone 字段值\n当值为7个时，区域为扇形\n当值为6个时，区域为矩形", "Obstacle avoidance algorithm parameters WarningZone and DangerZone field value\nWhen the value is 7, the area is Sector\nWhen the value is 6, the area is Square")},
        {{"label_183"}, FormO(OField("WarningZone[0]"))},
        {{"label_189"}, FormO(OField("WarningZone[6]"))},
        {{"label_191"}, FormO(OField("DangerZone[1]"))},
        {{"label_192"}, FormO(OField("DangerZone[2]"))},
        {{"label_193"}, FormO(OField("DangerZone[3]"))},
        {{"label_194"}, FormO(OField("DangerZone[4]"))},
        {{"label_195"}, FormO(OField("DangerZone[5]"))},
        {{"label_196"}, FormO(OField("DangerZone[6]"))},
        {{"label_197", "label_198", "label_199"}, Full("避障算法参数\n调用: SqGetStringValue 获取避障算法参数\n调用: SqSetStringValue 设置避障算法参数\n枚举值: QZ_STRING_ALGORITHM_PARAMS", "Obstacle avoidance algorithm parameters\nGet: SqGetStringValue \nSet: SqSetStringValue \nEnum: QZ_STRING_ALGORITHM_PARAMS")},
        {{"label_201"}, Internal()},
    }},
    // 10
    {1, "widget_waican_2", {
        {{"label_57"}, FormP(Lines("托盘算法参数 x-client 字段值", "Pallet locate parameters x-client field value"))},
        {{"labelCIP_18"}, FormP(Lines("托盘算法参数 x 轴相机角度，最后转化为旋转矩阵", "Pallet locate algorithm parameters x camera angle, finally converted into a rotation matrix"))},
        {{"labelCIP_24"}, FormP(Lines("托盘算法参数 y 轴相机角度，最后转化为旋转矩阵", "Pallet locate algorithm parameters y camera angle, finally converted into a rotation matrix"))},
        {{"labelCIP_16"}, FormP(Lines("托盘算法参数 z 轴相机角度，最后转化为旋转矩阵", "Pallet locate algorithm parameters z camera angle, finally converted into a rotation matrix"))},
        {{"labelCIP_17"}, FormP(PField("T[0]"))},
        {{"labelCIP_19"}, FormP(PField("T[1]"))},
        {{"labelCIP_23"}, FormP(PField("T[2]"))},
        {{"labelCIP_28"}, FormP(PField("fork_space"))},
        {{"labelCIP_20"}, FormP(PField("ground_y"))},
        {{"labelCIP_21"}, FormP(PField("max_leg"))},
        {{"labelCIP_26"}, FormP(PField("min_leg"))},
        {{"label_51"}, FormP(PField("orientation"))},
        {{"label_63"}, FormP(PField("min_z"))},
        {{"label_64"}, FormP(PField("max_z"))},
        {{"label_66"}, FormP(PField("min_x"))},
        {{"label_67"}, FormP(PField("max_x"))},
        {{"label_81"}, Full("是否启用高级参数设置", "Is enable advanced parameter settings")},
        {{"label_80"}, FormP(PField("locate_hole"))},
        {{"label_82"}, FormP(PField("quad"))},
        {{"label_83"}, FormP(PField("scan_step"))},
        {{"label_84"}, FormP(PField("min_line_count"))},
        {{"label_85"}, FormP(PField("log_level"))},
        {{"label_86"}, FormP(PField("cutting_height"))},
        {{"label_87"}, FormP(PField("space_dist"))},
        {{"label_88"}, FormP(PField("max_legwidth_diff"))},
        {{"label_89"}, FormP(PField("min_hole"))},
        {{"label_90"}, FormP(PField("max_hole"))},
        {{"label_91"}, FormP(PField("leg_dist_min"))},
        {{"label_92"}, FormP(PField("leg_dist_max"))},
        {{"label_93"}, FormP(PField("denoise_search_radius"))},
        {{"label_94"}, FormP(PField("denoise_min_pts"))},
        {{"label_95"}, FormP(PField("bar_check_dist"))},
        {{"label_96"}, FormP(PField("bar_search_y"))},
        {{"label_97"}, FormP(PField("max_hole_diff"))},
        {{"label_136"}, Full("安装方式\r\n对应JSON文件中的 orientaion 字段\r\n0:正装   1:左侧装\r\n2:倒装   3:右侧装", "Installation method\r\nCorresponding to the orientaion field in the JSON file\r\n0:Formal attire   1:Left side\r\n2:Inversion     3:Right side")},
        {{"label_137"}, Full("叉车到光心距离\r\n对应JSON文件中的 camera_to_forklift 字段", "Forklift to optical center distance\r\nCorresponding to the camera_to_forklift field in the JSON file")},
        {{"label_138"}, Full("近端标定\r\n调用接口SqSetString\r\n枚举:QZ_STRING_ALGORITHM_PARAMS\r\n发送指定JSON:{\"extern_cmd\"：1,\"orientation\": 0,\"camera_to_forklift\": 0,\"teach_mode\": \"near\"}", "Near end calibration\r\nSet: SqSetString\r\nEnum: QZ_STRING_ALGORITHM_PARAMS\r\nSend JSON:{\"extern_cmd\"：1,\"orientation\": 0,\"camera_to_forklift\": 0,\"teach_mode\": \"near\"}")},
        {{"label_139"}, Full("远端标定\r\n调用接口SqSetString\r\n枚举:QZ_STRING_ALGORITHM_PARAMS\r\n发送指定JSON:{\"extern_cmd\"：1,\"orientation\": 0,\"camera_to_forklift\": 0,\"teach_mode\": \"far\"}", "Far end calibration\r\nSet: SqSetString\r\nEnum: QZ_STRING_ALGORITHM_PARAMS\r\nSend JSON:{\"extern_cmd\"：1,\"orientation\": 0,\"camera_to_forklift\": 0,\"teach_mode\": \"far\"}")},
    }},
    // 11
    {1, "widget_vision", {
        {{"label_37"}, Full("定位算法参数 map_name 字段值\n获取调用: SqGetStringValue \n调用: SqSetStringValue 设置托盘算法参数\n枚举值: QZ_STRING_ALGORITHM_PARAMS", "Pallet locate algorithm parameters map_name field value\nGet: SqGetStringValue \nSet: SqSetStringValue \nEnum: QZ_STRING_ALGORITHM_PARAMS")},
        {{"label_38"}, FormV(VField("external_param[0]"))},
        {{"label_39"}, FormV(VField("external_param[1]"))},
        {{"label_40"}, FormV(VField("external_param[2]"))},
        {{"label_41"}, FormV(VField("external_param[3]"))},
        {{"label_42"}, FormV(VField("external_param[4]"))},
        {{"label_45"}, FormV(VField("external_param[5]"))},
        {{"label_77"}, FormV(VField("laser_external_param[0]"))},
        {{"label_78"}, FormV(VField("laser_external_param[1]"))},
        {{"label_79"}, FormV(VField("laser_external_param[2]"))},
        {{"label_71"}, FormV(Lines("采图模式", "Drawing mode"), "SqGetBoolValue", "SqSetBoolValue", "QZ_BOOL_ENABLE_BUILD_MAP")},
        {{"label_74"}, FormV(Lines("定位模式", "Position mode"), "SqGetBoolValue", "SqSetBoolValue", "QZ_BOOL_ENABLE_LOCATION")},
        {{"label_46"}, FormV(Lines("仿真模式", "Emulation mode"), "SqGetIntValue", "SqSetIntValue", "QZ_INI_RELOC_DEBUG_MODE")},
        {{"label_75"}, FormV(Lines("算法视图", "Algorithm View"), "SqGetIntValue", "SqSetIntValue", "QZ_INI_RELOC_DEBUG_MODE")},
    }},
    // 12
    {2, "widget_sdk_conf", {
        {{"label_169"}, Full("GPU 使能\r\n设置调用: SqSetGpuEnable \n获取调用: SqGetGpuEnable", "GPU enable\nSet: SqSetGpuEnable \nGet: SqGetGpuEnable")},
    }},
  };
  // Flattening keeps the order of sections and of labels within each row. Example: the row for
  // label_200 and label_202 becomes two rows, each with empty texts.
  std::vector<HelpSection> table;
  for (const Section& s : sections) {
    HelpSection section{s.tab, s.guard, {}};
    for (const Row& r : s.rows) {
      // Each row is stored as label, Chinese text and English text.
      for (const char* label : r.labels) section.rows.push_back({label, r.help.chinese, r.help.english});
    }
    // The finished section is moved into the table rather than copied.
    table.push_back(std::move(section));
  }
  return table;
}

}  // namespace

const std::vector<HelpSection>& ParamHelpTable() {
  // Built on the first call; C++11 makes the initialisation of a function-local static
  // thread-safe. The table never changes afterwards, so references and pointers into it stay valid
  // for the rest of the program.
  static const std::vector<HelpSection> table = Build();
  return table;
}

// Returns pointers to the sections with the given tab, in table order. Example: tab 1 gives four
// pointers (sections 8 to 11), tab 0 gives seven, and an unused tab gives an empty vector.
std::vector<const HelpSection*> ParamHelpSections(int tab) {
  std::vector<const HelpSection*> sections;
  for (const HelpSection& s : ParamHelpTable()) {
    if (s.tab == tab) sections.push_back(&s);
  }
  return sections;
}
