// Host firewall registration. No system firewall is managed from this platform: the firewall is
// reported as off and nothing is changed; the privilege and firewall facts still reach the log.
#pragma once

#include <atomic>
#include <string>

namespace SQAPI {

// Set once when the device registry is created; read by the stream receiver for its hint.
extern std::atomic<bool> FirewallEnabled;
extern std::atomic<bool> AdminUser;

class FirewallHelper {
 public:
  FirewallHelper();
  ~FirewallHelper();
  FirewallHelper(const FirewallHelper&) = delete;
  FirewallHelper& operator=(const FirewallHelper&) = delete;

  // True when the question could be answered; enabled receives the answer (false without a profile).
  bool IsFirewallEnabled(bool& enabled);
  bool IsUserAdmin();
  // File name of the host executable, without its folder.
  std::string GetExeName();
  // The text after the last '/' or '\\', or the whole text.
  static std::string GetFileName(const std::string& path);
  // True when an enabled entry for the image path exists or was added; never without a profile.
  bool AddAuthorizedApplication(const char* image_path, const char* name);

 private:
  bool has_profile_ = false;  // no firewall profile can be obtained here
};

// Runs inside the registry's construction: sets the two flags and writes the privilege line.
void RegisterHostWithFirewall();

}  // namespace SQAPI
