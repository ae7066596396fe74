/*
 * Checks the firewall helper: the file name cut from a path, the running binary's name, and that
 * registering the host logs the user's privilege and a closed firewall.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "firewall_helper.h"
#include "log_test_util.h"
#include "qz_camera_api.h"

namespace {

// Both separator kinds count, so POSIX and Windows paths work, and a name without one comes back
// whole.
TEST(FirewallHelper, FileNameAfterLastSeparator) {
  EXPECT_EQ(SQAPI::FirewallHelper::GetFileName("/usr/bin/viewer"), "viewer");
  EXPECT_EQ(SQAPI::FirewallHelper::GetFileName("C:\\apps\\viewer.exe"), "viewer.exe");
  EXPECT_EQ(SQAPI::FirewallHelper::GetFileName("viewer"), "viewer");
  SQAPI::FirewallHelper helper;
  EXPECT_EQ(helper.GetExeName(), "camlink_test_firewall");
}

TEST(FirewallHelper, RegistrationReportsAndChangesNothing) {
  testutil::TempDir dir;
  SqSetInfoOutput(0, false, dir.path().c_str(), 0);
  SQAPI::RegisterHostWithFirewall();
  EXPECT_FALSE(SQAPI::FirewallEnabled);
  // AdminUser is expected to match whether the effective user id is root.
  const bool admin = geteuid() == 0;
  EXPECT_EQ(SQAPI::AdminUser.load(), admin);
  const std::string log = testutil::ReadFile(dir.path() + "/qz_camera.log");
  const std::string who = admin ? " admin user" : " general user";
  EXPECT_NE(log.find("current user privilege:" + who + ", current windows firewall status:close"), std::string::npos)
      << log;
  // There is no firewall to add the program to: no registration can fail, whoever runs it.
  EXPECT_EQ(log.find(" use admin privilege user add exe to whitelist failed"), std::string::npos) << log;
}

}  // namespace
