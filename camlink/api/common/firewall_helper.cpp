/*
 * Reports the host's privilege and firewall facts for the log, and stands in for firewall
 * registration where no firewall profile exists: the enabled answer is always false and adding an
 * application always succeeds.
 */
#include "firewall_helper.h"

#include "process.h"
#include "qz_log.h"

namespace SQAPI {

std::atomic<bool> FirewallEnabled{false};
std::atomic<bool> AdminUser{false};

FirewallHelper::FirewallHelper() = default;
FirewallHelper::~FirewallHelper() = default;

bool FirewallHelper::IsFirewallEnabled(bool& enabled) {
  // enabled is cleared first, so callers read false even when the return value says the question
  // went unanswered.
  enabled = false;
  return has_profile_;
}

bool FirewallHelper::IsUserAdmin() { return platform::IsPrivilegedUser(); }

std::string FirewallHelper::GetExeName() { return GetFileName(platform::ExecutablePath()); }

std::string FirewallHelper::GetFileName(const std::string& path) {
  // Example: "/opt/cam/bin/viewer" gives "viewer", "C:\bin\app.exe" gives "app.exe", and "viewer",
  // with no separator, comes back whole.
  const auto sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool FirewallHelper::AddAuthorizedApplication(const char* /*image_path*/, const char* /*name*/) {
  // There is no firewall to add the program to, so nothing can fail.
  return true;
}

void RegisterHostWithFirewall() {
  FirewallHelper helper;
  bool enabled = false;
  helper.IsFirewallEnabled(enabled);
  FirewallEnabled = enabled;
  AdminUser = helper.IsUserAdmin();
  const std::string exe = helper.GetExeName();
  QZLOG(WARNING) << "current user privilege:" << (AdminUser ? " admin user" : " general user")
                 << ", current windows firewall status:" << (FirewallEnabled ? "open" : "close");
  if (AdminUser && !helper.AddAuthorizedApplication(exe.c_str(), exe.c_str())) {
    QZLOG(ERROR) << " use admin privilege user add exe to whitelist failed, current exename:" << exe;
  }
}

}  // namespace SQAPI
