// The thread rules of the device interfaces' shared fields: the last-error text is read as a copy
// under its lock, the frame callback and its user pointer are one pair. Written from one thread and
// read from another at once; under ThreadSanitizer a field outside its lock is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "interface_base.h"
#include "interface_gige.h"
#include "interface_varrik.h"

namespace {

constexpr int kRounds = 20000;

// Reaches the base's guarded fields as the implementations do.
class PlainInterface : public SQAPI::InterfaceBase {
 public:
  using InterfaceBase::GetFrameCallback;
  using InterfaceBase::SetFrameCallback;
  using InterfaceBase::SetLastError;
};

void CallbackA(FrameInfo*, void*) {}
void CallbackB(FrameInfo*, void*) {}
int user_a = 0;
int user_b = 0;

TEST(InterfaceThreadRules, LastErrorIsReadAsAWholeCopyWhileAnotherThreadWritesIt) {
  PlainInterface iface;
  // Long enough to live outside the string object, so that a torn read would show.
  const std::string first(200, 'a');
  const std::string second(300, 'b');
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) iface.SetLastError(i % 2 == 0 ? first : second);
    done = true;
  });
  int torn = 0;
  while (!done) {
    const std::string text = iface.GetLastError();
    if (text != first && text != second && text != "success, no error.") ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(iface.GetLastError(), second);
}

TEST(InterfaceThreadRules, FrameCallbackAndUserPointerChangeAsOnePair) {
  PlainInterface iface;
  std::atomic<bool> done{false};
  std::thread registrar([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (i % 3 == 0) iface.SetFrameCallback(CallbackA, &user_a);
      if (i % 3 == 1) iface.SetFrameCallback(CallbackB, &user_b);
      if (i % 3 == 2) iface.SetFrameCallback(nullptr, nullptr);
    }
    done = true;
  });
  int mismatched = 0;
  while (!done) {
    const auto pair = iface.GetFrameCallback();
    const bool matched = (pair.callback == CallbackA && pair.user == &user_a) ||
                         (pair.callback == CallbackB && pair.user == &user_b) ||
                         (pair.callback == nullptr && pair.user == nullptr);
    if (!matched) ++mismatched;
  }
  registrar.join();
  EXPECT_EQ(mismatched, 0);
}

TEST(InterfaceThreadRules, SecondFamilyStartsWithTheBaseTextAndKeepsItsLastError) {
  SQAPI::InterfaceVarrik iface;
  EXPECT_EQ(iface.GetLastError(), "success, no error.");
  EXPECT_EQ(iface.SetCameraInfo("300.1.1.1", "", "", "", "", ""), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(iface.GetLastError(), "Invalid Input IP.");
}

TEST(InterfaceGigeFactory, AFactoryWithoutADeviceRefusesTheOpen) {
  int calls = 0;
  SQAPI::InterfaceGige iface([&](int, int) {
    ++calls;
    return std::unique_ptr<SQAPI::DeviceGige>();
  });
  std::string ip = "127.0.0.9";
  std::string local;
  int port = 3956;
  QZ_DEVICE_TYPE type = 2003;
  EXPECT_EQ(iface.OpenDevice(ip, port, type, local, false, 0), QZ_E_DEVICE_INIT_FAILED);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(iface.GetLastError(), "OpenDevice 127.0.0.9:3956 device is NULL");
  iface.Close();  // nothing to close
  EXPECT_EQ(iface.get_close_time(), 0);
}

}  // namespace
