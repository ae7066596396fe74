/*
 * Exercises the exported Sq* functions through the process-wide device manager. Each fixture test
 * points the log at a fresh folder, and tests that need a device register a FakeInterface under
 * kFake with AddFake, then read its recorded calls and the log text. The unregistered handle
 * kUnknown shows which checks run before the handle lookup: a refusal there returns
 * QZ_E_INPUT_ILLEGAL, while reaching the lookup returns QZ_E_DEVICE_NOT_FOUND. Later tests inject
 * a wall clock to drive the sweep of closed interfaces, and the device list test sets the
 * manager's list directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "device_manager.h"
#include "fake_interface.h"
#include "last_error.h"
#include "log_test_util.h"
#include "qz_camera_api.h"

namespace {

using testutil::FakeInterface;

// Never registered, so any call that passes the argument checks ends in QZ_E_DEVICE_NOT_FOUND; its
// number appears in log and error texts, as in uniqueid:777.
constexpr SqHandle kUnknown = 777;
// Handle under which AddFake registers the FakeInterface.
constexpr SqHandle kFake = 0x00AABBCCDDEEULL;

// Each test runs in its own process (ctest), with the log in a fresh folder and the registry built.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the log at this test's own folder before any export runs, so Log() reads only what
    // this test wrote.
    SqSetInfoOutput(0, false, dir_.path().c_str(), 0);
    // Builds the manager before the first export, so AddOpenInterface and the exports all use the
    // one instance.
    SQAPI::GetDeviceManager();
  }
  // Re-reads the whole log on each call; tests compare its size before and after a call to prove
  // that the call wrote nothing.
  std::string Log() const { return testutil::ReadFile(dir_.path() + "/qz_camera.log"); }
  // Registers a new FakeInterface as an open device under kFake; the optional flag is handed to it
  // so the close tests can see when the manager lets go of it.
  std::shared_ptr<FakeInterface> AddFake(std::atomic<bool>* destroyed = nullptr) {
    auto fake = std::make_shared<FakeInterface>(destroyed);
    SQAPI::GetDeviceManager().AddOpenInterface(kFake, fake);
    return fake;
  }
  testutil::TempDir dir_;
};

// Each row pairs an id just outside a value type's id range with one just inside it: for example,
// int ids 999 and 2000 are refused while 1001 and 1999 pass. A refused id returns
// QZ_E_INPUT_ILLEGAL and logs the type text followed by the id. An accepted id reaches the lookup
// of kUnknown and fails there without a log line, which shows that the range check runs first.
TEST_F(ExportsTest, RangeChecksComeBeforeTheLookup) {
  const struct {
    const char* name;
    int (*call)(int id);
    int bad_id;
    int good_id;
    const char* text;
  } cases[] = {
      {"SetInt", [](int id) { return (int)SqSetIntValue(kUnknown, id, 1); }, 999, 1001, "input cmd is not int value "},
      {"SetInt2", [](int id) { return (int)SqSetIntValue(kUnknown, id, 1); }, 2000, 1999, "input cmd is not int value "},
      {"SetFloat", [](int id) { return (int)SqSetFloatValue(kUnknown, id, 1.f); }, 1999, 2001,
       "input cmd is not float value "},
      {"SetBool", [](int id) { return (int)SqSetBoolValue(kUnknown, id, true); }, 4000, 3001,
       "input cmd is not bool value "},
      {"SetString", [](int id) { return (int)SqSetStringValue(kUnknown, id, "x"); }, 3999, 4001,
       "input cmd is not string value "},
      {"SetCmd", [](int id) { return (int)SqSetCmd(kUnknown, id); }, 4999, 5001, "input cmd is not commond value "},
      {"GetInt", [](int id) { QzIntValueInfo v; return (int)SqGetIntValue(kUnknown, id, &v); }, -1, 1001,
       "input cmd is not int value "},
      {"GetFloat", [](int id) { QzFloatValueInfo v; return (int)SqGetFloatValue(kUnknown, id, &v); }, 3000, 2999,
       "input cmd is not float value "},
      {"GetPtr", [](int id) { void* v; return (int)SqGetPtrValue(kUnknown, id, &v); }, 7000, 6009,
       "input cmd is not ptr value "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(c.bad_id), QZ_E_INPUT_ILLEGAL) << c.name;
    EXPECT_NE(Log().find(c.text + std::to_string(c.bad_id)), std::string::npos) << c.name;
    // Taken after the refusal, so only the accepted call's output is measured.
    const size_t before = Log().size();
    EXPECT_EQ(c.call(c.good_id), QZ_E_DEVICE_NOT_FOUND) << c.name;
    EXPECT_EQ(Log().size(), before) << c.name << ": an unknown handle writes no line";
  }
}

// A null output pointer is refused before the lookup, even for kUnknown. The bool getter logs the
// same text as an out-of-range id, while the string getter names the feature. The same string id
// with a real pointer reaches the lookup instead.
TEST_F(ExportsTest, NullOutputPointersAreRefused) {
  EXPECT_EQ(SqGetBoolValue(kUnknown, 3001, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find("input cmd is not bool value 3001"), std::string::npos);
  EXPECT_EQ(SqGetStringValue(kUnknown, 4001, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find("QZ_STRING_DEVICE_VERSION input value is NULL"), std::string::npos);
  char* text = nullptr;
  EXPECT_EQ(SqGetStringValue(kUnknown, 4001, &text), QZ_E_DEVICE_NOT_FOUND);
  EXPECT_EQ(SqGetPtrValue(kUnknown, 6009, nullptr), QZ_E_INPUT_ILLEGAL);
  // A null command text is refused before any handle check.
  EXPECT_EQ(SqSpecialControl(kUnknown, nullptr, &text), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find("  SpecialControl input command or value is NULL"), std::string::npos);
}

// The int and float getters refuse a null record as the string and pointer getters do, before the
// lookup: the interface is never reached.
TEST_F(ExportsTest, NullRecordsOfTheIntAndFloatGettersAreRefused) {
  // Registered so that the last call proves a non-null record does reach the interface.
  auto fake = AddFake();
  EXPECT_EQ(SqGetIntValue(kFake, 1001, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find("QZ_INT_FIRST_EXPOSURE input value is NULL"), std::string::npos);
  EXPECT_EQ(SqGetFloatValue(kUnknown, 2008, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find(std::string(GetFeatureString(2008)) + " input value is NULL"), std::string::npos);
  QzIntValueInfo record;
  EXPECT_EQ(SqGetIntValue(kFake, 1001, &record), QZ_ERROR);  // reaches the interface (base answer)
}

// Handle 0 with this command succeeds with no device and sets the manager's privilege. With an
// unregistered handle the lookup still runs and fails, and with a registered one the command is
// handed to the interface's SpecialControl.
TEST_F(ExportsTest, PrivilegeCommandNeedsNoDevice) {
  int one = 1;
  EXPECT_EQ(SqSpecialControl(0, "QzSetPrivilege", &one), QZ_SUCCESS);
  EXPECT_EQ(SQAPI::GetDeviceManager().Privilege(), 1);
  EXPECT_EQ(SqSpecialControl(kUnknown, "qzsetprivilege", &one), QZ_E_DEVICE_NOT_FOUND);
  auto fake = AddFake();
  EXPECT_EQ(SqSpecialControl(kFake, "qzsetprivilege", &one), QZ_SUCCESS);
  EXPECT_EQ(fake->calls.back(), "SpecialControl qzsetprivilege");
}

// Handle 0 reads the global text; another handle reads the device's text, or a not-found text.
// max_size counts the terminator: 5 gives the four characters "succ" plus the terminator, and the
// 'x' fill shows that nothing is written past it.
TEST_F(ExportsTest, LastErrorTexts) {
  char buf[64];
  EXPECT_EQ(SqGetLastError(buf, 64, 0), QZ_SUCCESS);
  EXPECT_STREQ(buf, "success, no error.");
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(SqGetLastError(buf, 5, 0), QZ_SUCCESS);
  EXPECT_STREQ(buf, "succ");
  EXPECT_EQ(buf[5], 'x');  // nothing written past max_size
  EXPECT_EQ(SqGetLastError(buf, 64, kUnknown), QZ_SUCCESS);
  EXPECT_STREQ(buf, "not found device, please check, uniqueid:777");
  // A zero size or a null buffer is refused, and the refusal itself becomes the global text read
  // back next. That text is 65 characters, so it needs 66 bytes and cannot fit in buf.
  EXPECT_EQ(SqGetLastError(buf, 0, 0), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(SqGetLastError(nullptr, 64, 0), QZ_E_INPUT_ILLEGAL);
  char wide[128];
  EXPECT_EQ(SqGetLastError(wide, sizeof wide, 0), QZ_SUCCESS);
  EXPECT_STREQ(wide, "call SqGetLastError error, input param:err or max_size is illegal");

  auto fake = AddFake();
  fake->set_last_error("device says no");
  EXPECT_EQ(SqGetLastError(buf, 64, kFake), QZ_SUCCESS);
  EXPECT_STREQ(buf, "device says no");

  int code = 0;
  // The code comes from the interface, here the FakeInterface's -6; an unknown handle fails and
  // logs the not-found text.
  EXPECT_EQ(SqGetLastErrorCode(kFake, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(SqGetLastErrorCode(kFake, &code), QZ_SUCCESS);
  EXPECT_EQ(code, -6);
  EXPECT_EQ(SqGetLastErrorCode(kUnknown, &code), QZ_E_DEVICE_NOT_FOUND);
  EXPECT_NE(Log().find("not found device, please check, uniqueid:777"), std::string::npos);
}

// A null path is refused for any handle. The global error text joins the handle number and the
// function name with no separator, so handle 7 gives "handle : 7SqSaveXYZinput param illegal".
TEST_F(ExportsTest, SaveXyzWithoutPathSetsGlobalText) {
  EXPECT_EQ(SqSaveXYZ(0, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(SQAPI::GetGlobalLastError(), "handle : 0SqSaveXYZinput param illegal");
  EXPECT_EQ(SqSaveXYZ(7, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(SQAPI::GetGlobalLastError(), "handle : 7SqSaveXYZinput param illegal");
}

// Start passes the interface's result through, while stop returns success. The recorded calls hold
// only Start and Stop, so the Msop exports reach neither of them.
TEST_F(ExportsTest, StreamExportsPassOrSwallowResults) {
  auto fake = AddFake();
  fake->start_result = QZ_E_NOT_RECEIVE_STREAM;
  EXPECT_EQ(SqStartStream(kFake), QZ_E_NOT_RECEIVE_STREAM);
  EXPECT_EQ(SqStopStream(kFake), QZ_SUCCESS);
  EXPECT_EQ(SqStartMsop(kFake), QZ_ERROR);  // base answer of an interface without it
  EXPECT_EQ(SqStopMsop(kFake), QZ_SUCCESS);
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"Start", "Stop"}));
  EXPECT_NE(Log().find("SqStartStream " + std::to_string(kFake)), std::string::npos);
  EXPECT_EQ(SqStopStream(kUnknown), QZ_E_DEVICE_NOT_FOUND);
}

// The register and unregister exports return QZ_SUCCESS whatever the interface answers; only an
// unknown handle changes the result. The registration log line ends with the export name.
TEST_F(ExportsTest, CallbackExportsAnswerZero) {
  AddFake();
  EXPECT_EQ(SqRegisterFrameCallback(kFake, nullptr, nullptr), QZ_SUCCESS);  // base answers false
  EXPECT_EQ(SqUnregisterFrameCallback(kFake), QZ_SUCCESS);
  EXPECT_EQ(SqRegisterImuDataCallback(kFake, nullptr, nullptr), QZ_SUCCESS);
  EXPECT_EQ(SqRegisterMsopDataCallback(kUnknown, nullptr, nullptr), QZ_E_DEVICE_NOT_FOUND);
  EXPECT_NE(Log().find(" SqRegisterFrameCallback\n"), std::string::npos);
}

// The log line carries the device name reported by the interface, the feature name of the id, and
// the value. A failing set appends sret with the result code, -1 for QZ_ERROR here.
TEST_F(ExportsTest, SetterLogsDeviceNameAndFeature) {
  auto fake = AddFake();
  EXPECT_EQ(SqSetIntValue(kFake, 1001, 250), QZ_SUCCESS);
  EXPECT_EQ(fake->calls.back(), "SetIntValue 1001 250");
  EXPECT_NE(Log().find("camera_fake Set feature QZ_INT_FIRST_EXPOSURE 250\n"), std::string::npos);
  EXPECT_EQ(SqSetStringValue(kFake, 4005, "{}"), QZ_ERROR);  // base answer
  EXPECT_NE(Log().find("camera_fake Set feature QZ_STRING_ALGORITHM_PARAMS {} sret:-1\n"), std::string::npos);
}

// Size zero, a negative offset or a null payload is refused before any interface call, whether or
// not the handle is known. A successful read fills data from the interface but leaves the caller's
// size as given. The recorded OperCustomMem call shows 0 for a read and 1 for a write, followed by
// the offset and the size.
TEST_F(ExportsTest, UserDataSizesAreCheckedAndCallerSizeKept) {
  auto fake = AddFake();
  char* data = nullptr;
  int size = -1;
  EXPECT_EQ(SqReadUserData(kFake, 0, &data, size), QZ_E_INPUT_ILLEGAL);
  // The size = 4 inside the argument makes the size valid, so only the offset -4 is refused here.
  EXPECT_EQ(SqReadUserData(kUnknown, -4, &data, size = 4), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(SqWriteUserData(kFake, 0, nullptr, 8), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(fake->calls.empty());
  size = 16;
  EXPECT_EQ(SqReadUserData(kFake, 32, &data, size), QZ_SUCCESS);
  EXPECT_EQ(size, 16);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[15], 0x5A);
  EXPECT_EQ(fake->calls.back(), "OperCustomMem 0 32 16 1");
  char payload[4] = {1, 2, 3, 4};
  EXPECT_EQ(SqWriteUserData(kFake, 8, payload, 4), QZ_SUCCESS);
  EXPECT_EQ(fake->calls.back(), "OperCustomMem 1 8 4 1");
}

// Without the library, the GPU and thread switches return a warning and the GPU getter reports
// false. JPEG decode methods 3 and 2 are refused with a failed rkmpp.so load logged, while 1 is
// accepted and logged. The PTP switch starts on and reads back what was set; the last four calls
// answer QZ_ERROR.
TEST_F(ExportsTest, SwitchesWithoutProcessingLibrary) {
  // This binary is built without a search path to the stand-in: the library counts as missing.
  bool on = true;
  EXPECT_EQ(SqGetGpuEnable(&on), QZ_W_LOAD_DATAFUSELIB_ERROR);
  EXPECT_FALSE(on);
  EXPECT_EQ(SqSetGpuEnable(true), QZ_W_LOAD_DATAFUSELIB_ERROR);
  EXPECT_EQ(SqSetParallelThread(4), QZ_W_LOAD_DATAFUSELIB_ERROR);
  EXPECT_EQ(SqSetLoadCv(true), QZ_SUCCESS);
  EXPECT_EQ(SqSetJpegDecodeMethod(3), QZ_E_NOT_SUPPORT);
  EXPECT_EQ(SqSetJpegDecodeMethod(2), QZ_E_NOT_SUPPORT);
  EXPECT_NE(Log().find("load rkmpp.so failed: \n"), std::string::npos);
  EXPECT_EQ(SqSetJpegDecodeMethod(1), QZ_SUCCESS);
  EXPECT_NE(Log().find("JPEG_DECODE_METHOD: 1\n"), std::string::npos);
  bool ptp = false;
  EXPECT_EQ(SqGetPtpEnable(&ptp), QZ_SUCCESS);
  EXPECT_TRUE(ptp);
  EXPECT_EQ(SqSetPtpEnable(false), QZ_SUCCESS);
  EXPECT_EQ(SqGetPtpEnable(&ptp), QZ_SUCCESS);
  EXPECT_FALSE(ptp);
  EXPECT_EQ(SqGetFrequency(1), QZ_ERROR);
  EXPECT_EQ(SqGetMDepthAmp(1), QZ_ERROR);
  EXPECT_EQ(SqGetRays(1), QZ_ERROR);
  EXPECT_EQ(SqSetRegister(1), QZ_ERROR);
}

// The injected clock makes the closing time 1000000; the closed interface survives a sweep at 120
// later and is destroyed at 121. A second close of the same handle still returns success, logs
// that it may have been closed before, and adds nothing to the closed list. The weak pointer keeps
// no ownership, so destroyed tracks the manager's last reference.
TEST_F(ExportsTest, CloseTwiceAndCollectorDelay) {
  std::atomic<bool> destroyed{false};
  std::weak_ptr<FakeInterface> weak = AddFake(&destroyed);
  int64_t now = 1000000;
  SQAPI::GetDeviceManager().SetWallClock([&] { return now; });
  EXPECT_EQ(SqCloseDevice(kFake), QZ_SUCCESS);
  EXPECT_EQ(SqStartStream(kFake), QZ_E_DEVICE_NOT_FOUND);
  EXPECT_EQ(SqCloseDevice(kFake), QZ_SUCCESS);
  EXPECT_NE(Log().find(" not find this uniqueid:" + std::to_string(kFake) + " maybe it had been close before"),
            std::string::npos);
  EXPECT_EQ(SQAPI::GetDeviceManager().ClosedCount(), 1u);
  SQAPI::GetDeviceManager().SweepClosedInterfaces(now + 120);
  EXPECT_FALSE(destroyed);
  SQAPI::GetDeviceManager().SweepClosedInterfaces(now + 121);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(SQAPI::GetDeviceManager().ClosedCount(), 0u);
}

// The test drops its own reference and keeps only a raw pointer, so the FakeInterface lives on
// only through the manager and the running call. The caller thread blocks inside SqSetCmd until
// Release. A close and a sweep far past any delay must leave the object alive until that call
// returns, and by the time join returns it has been destroyed.
TEST_F(ExportsTest, InterfaceOutlivesCloseWhileACallHoldsIt) {
  std::atomic<bool> destroyed{false};
  auto fake = AddFake(&destroyed);
  FakeInterface* raw = fake.get();
  fake.reset();
  std::atomic<int> result{1};
  std::thread caller([&] { result = SqSetCmd(kFake, 5003); });
  raw->WaitInCall();
  EXPECT_EQ(SqCloseDevice(kFake), QZ_SUCCESS);
  SQAPI::GetDeviceManager().SweepClosedInterfaces(INT64_MAX / 2);
  EXPECT_FALSE(destroyed) << "deleted while a call runs on it";
  raw->Release();
  caller.join();
  EXPECT_EQ(result, QZ_SUCCESS);
  EXPECT_TRUE(destroyed);
}

// Ids the interface already has are updated, while unknown ids such as 9999 and 1500 are never
// added. A nonzero enable value turns set_enable on (float 2001 with 3) and 0 turns it off. Mode
// 3001, absent from the list, ends at 2. The caller's lists come back unchanged.
TEST_F(ExportsTest, CapabilityListFlagsOnlyKnownIds) {
  auto fake = AddFake();
  fake->ints()[1001] = QzIntValueInfo{true, 0, 10, 0, 1, {0}};
  fake->ints()[1002] = QzIntValueInfo{true, 0, 10, 0, 1, {0}};
  fake->floats()[2001] = QzFloatValueInfo{false, 0, 1, 0, 1, {0}};
  fake->modes()[1001] = 0;
  fake->modes()[3001] = 1;
  std::vector<std::pair<int, int>> modes{{1001, 5}, {9999, 1}}, ints{{1001, 1}, {1002, 0}, {1500, 1}},
      floats{{2001, 3}};
  EXPECT_EQ(SqSetCapability(kFake, modes, ints, floats), QZ_SUCCESS);
  EXPECT_EQ(fake->modes()[1001], 5);
  EXPECT_EQ(fake->modes()[3001], 2);
  EXPECT_EQ(fake->modes().count(9999), 0u);
  EXPECT_TRUE(fake->ints()[1001].set_enable);
  EXPECT_FALSE(fake->ints()[1002].set_enable);
  EXPECT_EQ(fake->ints().count(1500), 0u);
  EXPECT_TRUE(fake->floats()[2001].set_enable);
  EXPECT_EQ(modes.size(), 2u);  // the caller's lists are not changed
}

TEST(DeviceListTest, ZeroOneAndTooManyDevices) {
  auto& mgr = SQAPI::GetDeviceManager();
  QzDeviceInfo* list = reinterpret_cast<QzDeviceInfo*>(0x1);
  int count = -1;
  mgr.SetDeviceList({});
  mgr.GetDevlist(&list, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, reinterpret_cast<QzDeviceInfo*>(0x1));

  std::map<uint64_t, SQAPI::DeviceInfo> many;
  for (uint64_t h = 1; h <= 500; ++h) {
    SQAPI::DeviceInfo d;
    d.handle = h;
    d.remoteip = "10.0." + std::to_string(h / 256) + "." + std::to_string(h % 256);
    many[h] = d;
  }
  mgr.SetDeviceList(many);
  mgr.GetDevlist(&list, &count);
  ASSERT_EQ(count, 500);
  EXPECT_EQ(list[0].handle, 1u);
  EXPECT_EQ(list[499].handle, 500u);
  EXPECT_STREQ(list[1].ip, "10.0.0.2:3956");

  many[501] = SQAPI::DeviceInfo();
  mgr.SetDeviceList(many);
  QzDeviceInfo* untouched = nullptr;
  int n = 7;
  mgr.GetDevlist(&untouched, &n);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(n, 7);
}

}  // namespace
