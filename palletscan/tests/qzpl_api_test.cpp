// The exported functions called in this process (the objects of the library are linked in).

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "boundary_guard.h"
#include "client_name.h"
#include "palletscan/qzpl_api.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;

namespace {

// A locator handle that is destroyed at the end of the scope.
class Handle {
public:
    // Copying is deleted so two objects can never pass the same handle to QZPL_DestroyLocator,
    // which would make the second call see a handle that is already destroyed.
    Handle() : handle_(QZPL_CreateLocator()) {}
    ~Handle() { QZPL_DestroyLocator(&handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    QzplHandle get() const { return handle_; }

private:
    QzplHandle handle_;
};

// A null text, as returned for a null or unknown handle, yields a null json value; indexing it
// then gives null instead of throwing, while a malformed text would make parse throw.
nlohmann::json parameters(QzplHandle handle)
{
    char* text = nullptr;
    QZPL_GetParameters(&text, handle);
    return text ? nlohmann::json::parse(text) : nlohmann::json();
}

}  // namespace

TEST(FlatInterface, VersionNeedsNoHandle)
{
    // The version text does not depend on the argument, so a null pointer and a pointer to an
    // unrelated int give the same string.
    EXPECT_STREQ(QZPL_GetVersion(nullptr), "0.6.2_@Dec  4 2023");
    int dummy = 0;
    EXPECT_STREQ(QZPL_GetVersion(&dummy), "0.6.2_@Dec  4 2023");
}

TEST(FlatInterface, CreateCountsTheFrameIndexAndLogsTheVersion)
{
    // total_idx_ is a static counter shared by every locator in the process, so the test compares
    // with the value read just before creation rather than with a fixed number.
    const unsigned int before = PalletLocator::total_idx_;
    Handle locator;
    ASSERT_NE(locator.get(), nullptr);
    EXPECT_EQ(PalletLocator::total_idx_, before + 1);
    EXPECT_EQ(countLogged(qzpl::kInfo, "Version: 0.6.2_@Dec  4 2023; X Client=none"), 1) << logDump();
}

TEST(FlatInterface, SetAndGetParameters)
{
    Handle locator;
    qzpl_test::clearLog();
    // min_leg 45.9 reads back as the integer 45 and two_leg true as 1; fork_space is not applied
    // and is logged as a remaining key, and the change log shows the previous ground_y of -100.
    QZPL_SetParameters(R"({"ground_y":-120,"min_leg":45.9,"two_leg":true,"fork_space":600})", nullptr, locator.get());
    const nlohmann::json now = parameters(locator.get());
    EXPECT_EQ(now["ground_y"], -120);
    EXPECT_EQ(now["min_leg"], 45);
    EXPECT_EQ(now["two_leg"], 1);
    EXPECT_EQ(countLogged(qzpl::kInfo, "ground_y -100 --> -120"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kWarning, R"(Remaining keys: {"fork_space":600})"), 1) << logDump();
}

TEST(FlatInterface, BrokenTextStillReachesTheParameterTable)
{
    Handle locator;
    qzpl_test::clearLog();
    // Broken text is logged as a parse error by the flat call, yet the same text still reaches
    // updatePara, which logs its own exception, so one call leaves two warnings and one info line.
    QZPL_SetParameters("{", nullptr, locator.get());
    EXPECT_EQ(countLogged(qzpl::kWarning, "QZPL_SetParameters[json.exception.parse_error.101]"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "PalletLocator::updatePara -> {"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kWarning, "Exception: [json.exception.parse_error.101]"), 1) << logDump();
}

TEST(FlatInterface, ExternCommandAppliesNoParameter)
{
    Handle locator;
    qzpl_test::clearLog();
    // A numeric extern_cmd takes the command branch instead of the parameter update, so ground_y
    // is not applied; command 0 runs no calibration.
    QZPL_SetParameters(R"({"extern_cmd":0,"ground_y":-120})", nullptr, locator.get());
    EXPECT_EQ(countLogged(qzpl::kInfo, "外部命令输入： extern_cmd = 0"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "PalletLocator::updatePara -> "), 0) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "运行内部外参标定！"), 0) << logDump();

    // Before any frame: an empty copy, which the image writer refuses.
    qzpl_test::clearLog();
    ::testing::internal::CaptureStdout();
    // Command 1 runs the calibration on a copy of the xyz frame; with no frame yet the copy is 0 x
    // 0, the writer prints its refusal to stdout (captured here), and ground_y stays at -100.
    QZPL_SetParameters(R"({"extern_cmd":1,"ground_y":-120})", nullptr, locator.get());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Invalid xyz image type!"), std::string::npos) << printed;
    EXPECT_EQ(countLogged(qzpl::kInfo, "外部命令输入： extern_cmd = 1"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "运行内部外参标定！"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kWarning, "xyz cp size: [0 x 0]"), 1) << logDump();
    EXPECT_EQ(parameters(locator.get())["ground_y"], -100);

    // A command that is no number: logged, then the text is applied as parameters.
    qzpl_test::clearLog();
    // A string command fails the numeric conversion (type_error 302); the call then applies the
    // whole text as parameters, so ground_y becomes -130.
    QZPL_SetParameters(R"({"extern_cmd":"run","ground_y":-130})", nullptr, locator.get());
    EXPECT_EQ(countLogged(qzpl::kWarning, "QZPL_SetParameters[json.exception.type_error.302]"), 1) << logDump();
    EXPECT_EQ(parameters(locator.get())["ground_y"], -130);
}

TEST(FlatInterface, LocateWithoutFrameClearsTheRecord)
{
    Handle locator;
    QzPalletPose pose;
    // Filling with 0xAB shows which bytes the call writes: the first four hold status -1, bytes 4
    // to 15 are left untouched, and every byte from 16 on is zeroed.
    std::memset(&pose, 0xAB, sizeof pose);
    EXPECT_EQ(QZPL_LocatePallet(&pose, locator.get()), -1);
    EXPECT_EQ(pose.status, -1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&pose);
    for (std::size_t i = 4; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0xAB) << i;
    for (std::size_t i = 16; i < sizeof pose; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST(FlatInterface, FramesAndTheResultImage)
{
    Handle locator;
    // 640 x 480 points stored as x, y, z float triples, all at (0, 0, 1200); index 2 of each
    // triple is z.
    std::vector<float> frame(640 * 480 * 3, 0.f);
    for (std::size_t i = 2; i < frame.size(); i += 3)
        frame[i] = 1200.f;
    QZPL_SetInputCloud(frame.data(), 640, 480, locator.get());
    QzPalletImage image;
    // The 0xCD fill makes sure each checked field was written by QZPL_GetResult2D, reserved
    // included.
    std::memset(&image, 0xCD, sizeof image);
    EXPECT_EQ(QZPL_GetResult2D(&image, locator.get()), 0);
    EXPECT_EQ(image.reserved, 0);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(image.channels, 3);
    ASSERT_NE(image.data, nullptr);
    for (int p = 0; p < 640 * 480; ++p)
        ASSERT_EQ(std::memcmp(image.data + 3 * p, "\x78\x87\x02", 3), 0) << p;

    QzPalletPose pose{};
    // With a frame present but no pallet in it the status is -2; -1 is kept for the case of no
    // input.
    EXPECT_EQ(QZPL_LocatePallet(&pose, locator.get()), -2);

    // Bad frames drop the previous one: the next detection has no input.
    qzpl_test::clearLog();
    // Each rejected frame (negative width, null data, zero size, or the unsupported 1280 x 720)
    // also discards the frame accepted before it, so the next locate returns -1; a good frame is
    // set first each time to prove the drop.
    QZPL_SetInputCloud(frame.data(), -640, 480, locator.get());
    EXPECT_EQ(countLogged(qzpl::kError, "QZPL_SetInputCloud: invalid frame [-640 x 480]"), 1) << logDump();
    EXPECT_EQ(QZPL_LocatePallet(&pose, locator.get()), -1);
    QZPL_SetInputCloud(frame.data(), 640, 480, locator.get());
    QZPL_SetInputCloud(nullptr, 640, 480, locator.get());
    EXPECT_EQ(countLogged(qzpl::kError, "QZPL_SetInputCloud: invalid frame [640 x 480], no data"), 1) << logDump();
    EXPECT_EQ(QZPL_LocatePallet(&pose, locator.get()), -1);
    QZPL_SetInputCloud(frame.data(), 640, 480, locator.get());
    QZPL_SetInputCloud(nullptr, 0, 0, locator.get());
    EXPECT_EQ(QZPL_LocatePallet(&pose, locator.get()), -1);
    QZPL_SetInputCloud(frame.data(), 1280, 720, locator.get());
    EXPECT_EQ(countLogged(qzpl::kCritical, "Invalid input image size: [1280 x 720]"), 1) << logDump();
    EXPECT_EQ(QZPL_LocatePallet(&pose, locator.get()), -1);
}

TEST(FlatInterface, NullAndUnknownHandles)
{
    // An address never returned by QZPL_CreateLocator; every call must refuse it without writing
    // through it, which notALocator staying 0 confirms.
    int notALocator = 0;
    QzplHandle unknown = &notALocator;
    QzPalletPose pose{};
    QzPalletImage image{};
    char* text = nullptr;
    for (QzplHandle handle : {static_cast<QzplHandle>(nullptr), unknown}) {
        QZPL_SetParameters(R"({"ground_y":1})", nullptr, handle);
        QZPL_SetInputCloud(nullptr, 640, 480, handle);
        // Refused handles still fill the outputs: pose.status -1, image.data null and the
        // parameter text null.
        EXPECT_EQ(QZPL_LocatePallet(&pose, handle), -1);
        EXPECT_EQ(pose.status, -1);
        EXPECT_EQ(QZPL_GetResult2D(&image, handle), -1);
        EXPECT_EQ(image.data, nullptr);
        QZPL_GetParameters(&text, handle);
        EXPECT_EQ(text, nullptr);
        QZPL_SetInputImage(nullptr, 0, 0, handle);
        QZPL_SetLogProc(nullptr, handle);
    }
    EXPECT_EQ(notALocator, 0);
    // A null pointer, a pointer to a null handle and an unknown handle are all refused; the
    // unknown handle is left unchanged in the caller's variable and an error is logged.
    QZPL_DestroyLocator(nullptr);
    QzplHandle none = nullptr;
    QZPL_DestroyLocator(&none);
    QZPL_DestroyLocator(&unknown);
    EXPECT_EQ(unknown, &notALocator);
    EXPECT_GE(countLogged(qzpl::kError, "QZPL_DestroyLocator: invalid locator handle"), 1) << logDump();

    // Null records and texts with a good handle.
    Handle locator;
    // Null output records and texts with a valid handle give -1 or do nothing, without
    // dereferencing them.
    EXPECT_EQ(QZPL_LocatePallet(nullptr, locator.get()), -1);
    EXPECT_EQ(QZPL_GetResult2D(nullptr, locator.get()), -1);
    QZPL_GetParameters(nullptr, locator.get());
    QZPL_SetParameters(nullptr, nullptr, locator.get());
}

TEST(FlatInterface, DestroyedHandleIsRefused)
{
    // Destroy nulls the caller's variable, but a second copy keeps the old address; the library no
    // longer accepts it, so LocatePallet returns -1 and DestroyLocator leaves the copy unchanged.
    QzplHandle handle = QZPL_CreateLocator();
    QzplHandle stale = handle;
    QZPL_DestroyLocator(&handle);
    EXPECT_EQ(handle, nullptr);
    QzPalletPose pose{};
    EXPECT_EQ(QZPL_LocatePallet(&pose, stale), -1);
    QZPL_DestroyLocator(&stale);
    EXPECT_NE(stale, nullptr);
    EXPECT_EQ(countLogged(qzpl::kError, "QZPL_LocatePallet: invalid locator handle"), 1) << logDump();
}

TEST(FlatInterface, LongClientNameIsCutInTheParameterText)
{
    Handle locator;
    // A 2000-character client name makes the parameter text overflow what GetParameters returns;
    // the text is cut to 1023 characters, and the x-client entry still starts with its value.
    const std::string client(2000, 'n');
    QZPL_SetParameters((R"({"x-client":")" + client + R"("})").c_str(), nullptr, locator.get());
    char* text = nullptr;
    QZPL_GetParameters(&text, locator.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 1023u);
    EXPECT_EQ(std::string(text).find("\"x-client\": \"nnnn"), std::string(text).find("\"x-client\""));
}

TEST(BoundaryGuard, ExceptionsBecomeTheFallback)
{
    // guarded returns the callable's result; any throw becomes the fallback value and logs "<name>
    // failed: " followed by what() for standard exceptions or "unknown exception" for other thrown
    // types.
    EXPECT_EQ(qzpl::guarded("F1", -7, []() -> int { throw std::runtime_error("boom"); }), -7);
    EXPECT_EQ(countLogged(qzpl::kError, "F1 failed: boom"), 1) << logDump();
    EXPECT_EQ(qzpl::guarded("F2", -7, []() -> int { throw 5; }), -7);
    EXPECT_EQ(countLogged(qzpl::kError, "F2 failed: unknown exception"), 1) << logDump();
    EXPECT_EQ(qzpl::guarded("F3", -7, []() -> int { throw std::bad_alloc(); }), -7);
    EXPECT_EQ(countLogged(qzpl::kError, "F3 failed: std::bad_alloc"), 1) << logDump();
    bool ran = false;
    // The overload without a fallback logs and swallows the exception; only the log prefix is
    // checked, not the cv::Exception text.
    qzpl::guarded("F4", [&] {
        ran = true;
        throw cv::Exception(1, "bad", "f", "file", 1);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(countLogged(qzpl::kError, "F4 failed: "), 1) << logDump();
    EXPECT_EQ(qzpl::guarded("F5", -7, [] { return 3; }), 3);
}

TEST(ClientName, SafeForFileNames)
{
    // Each byte other than letters, digits, '-', '_' and '.' becomes '_', a leading '.' also
    // becomes '_', empty input gives "none", and the result is capped at 64 characters; e.g.
    // "../../etc/passwd" becomes "_._.._etc_passwd".
    const struct {
        const char* given;
        const char* safe;
    } cases[] = {
        {"none", "none"},
        {"Line-7_a.b", "Line-7_a.b"},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {"/abs/path", "_abs_path"},
        {".hidden", "_hidden"},
        {"..", "_."},
        {"a b\\c:d*e", "a_b_c_d_e"},
        {"line\n2", "line_2"},
        {"", "none"},
        {"\xe4\xb8\x80", "___"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qzpl::safeClientName(c.given), c.safe) << c.given;
    EXPECT_EQ(qzpl::safeClientName(std::string(2000, 'x')), std::string(64, 'x'));
}
