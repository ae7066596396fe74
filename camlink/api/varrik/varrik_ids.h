// Feature ids and command codes the second family's interface treats in its own way.
#pragma once

namespace SQAPI {
namespace varrik {

constexpr int kGetOffset = 10000;  // a get command is the feature id plus this

constexpr int kBitDepthId = 1017;
constexpr int kDepthWidthId = 1021;
constexpr int kDepthHeightId = 1022;
constexpr int kAmpChannelsId = 1031;
constexpr int kRgbWidthId = 1041;
constexpr int kRgbHeightId = 1042;
constexpr int kRgbChannelsId = 1046;
constexpr int kAlgorithmModeId = 1065;
constexpr int kTriggerModeId = 1069;
constexpr int kRgbdAlignId = 1077;
constexpr int kFilterModeId = 1090;
constexpr int kRawWidthId = 1512;
constexpr int kRawHeightId = 1513;
constexpr int kFilterLevelId = 2001;
constexpr int kDeviceTemperatureId = 2007;
constexpr int kSensorTemperatureId = 2102;
constexpr int kConnectStateId = 3001;
constexpr int kDepthStreamId = 3002;
constexpr int kAmpStreamId = 3003;
constexpr int kRgbStreamId = 3011;
constexpr int kToDepthId = 3016;
constexpr int k2dSupportId = 3111;
constexpr int kVersionId = 4001;
constexpr int kFirmwareNameId = 4003;
constexpr int kFilterParamsId = 4004;
constexpr int kAlgorithmVersionId = 4006;
constexpr int kFilterInnerId = 4109;
constexpr int kCameraIdId = 4110;
constexpr int kQualitySignId = 4111;

constexpr int kFilterNormal = 2;  // filter modes
constexpr int kFilterSimple = 1;

constexpr int kStopCommand = 9;
constexpr int kRoiCommand = 23;
constexpr int kTemperatureCommand = 34;
constexpr int kTriggerCommand = 5001;  // what the software trigger sends

}  // namespace varrik
}  // namespace SQAPI
