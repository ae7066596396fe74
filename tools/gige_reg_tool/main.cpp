// Drives the GVCP register and memory operations of SQAPI::DeviceGige against one camera address,
// without opening the camera (no control privilege is taken unless a command writes 0x0A00).
//
//   gige_reg_tool --ip 127.0.0.2 [--port 3956] [--resend] [--type 4002] [--timeout 2000]
//                 [--log DIR] COMMAND [ARGS] [COMMAND [ARGS] ...]
//
// Commands run in the order given, one result line each; the exit status is 0 when all succeeded,
// 1 when one failed, 2 for a malformed command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "device_gige.h"
#include "qz_camera_api.h"

namespace {

const char* const kUsage =
    "usage: gige_reg_tool --ip ADDRESS [--port N] [--resend] [--type N] [--timeout MS] [--log DIR] COMMAND...\n"
    "  readreg ADDR                 read a register (unsigned)\n"
    "  readfloat ADDR               read a register as a float\n"
    "  writereg ADDR VALUE          write an unsigned register value\n"
    "  writefloat ADDR VALUE        write a float register value\n"
    "  readmem ADDR COUNT           read COUNT bytes of device memory (printed as hex)\n"
    "  writemem ADDR HEX            write the bytes given as hex digits\n"
    "  writeregs ADDR=VALUE,...     write a register list in one request\n"
    "  operreg read|write ADDR [VALUE]  the device interface's register operation\n"
    "  sensorreg read|write TYPE ADDR [VALUE]  a register of image sensor TYPE (0..3)\n"
    "  usermem|sdkmem read OFFSET SIZE | write OFFSET HEX  the user-data or SDK-data area\n"
    "  regname ADDR                 the register's name text\n"
    "numbers may be decimal or 0x-prefixed hexadecimal\n";

// Base 0 accepts decimal, 0x hexadecimal and leading-0 octal; empty text and trailing characters
// are refused.
bool ParseNumber(const char* text, unsigned long long& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  value = std::strtoull(text, &end, 0);
  return *end == '\0';
}

// Values above 32 bits, such as 0x100000000, are refused.
bool ParseU32(const char* text, unsigned int& value) {
  unsigned long long v = 0;
  if (!ParseNumber(text, v) || v > 0xFFFFFFFFull) return false;
  value = static_cast<unsigned int>(v);
  return true;
}

// The text is read in pairs, so "0aff" gives 0x0a, 0xff; an odd length or a non-hex pair is
// refused.
bool ParseHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string pair = text.substr(i, 2);
    char* end = nullptr;
    const long b = std::strtol(pair.c_str(), &end, 16);
    if (*end != '\0') return false;
    bytes.push_back(static_cast<unsigned char>(b));
  }
  return true;
}

// Two lowercase digits per byte, the same form ParseHex reads back.
std::string Hex(const unsigned char* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// Runs one command per call against a device held by reference, so the device must outlive the
// runner.
class Runner {
 public:
  Runner(SQAPI::DeviceGige& device, int timeout_ms) : device_(device), timeout_ms_(timeout_ms) {}

  // Runs the command at args[at] and moves at past its arguments; false for a failed or malformed command.
  bool Run(const std::vector<std::string>& args, size_t& at) {
    const std::string command = args[at++];
    // Returns null past the last argument, and ParseU32 refuses null, so a missing argument counts
    // as malformed.
    auto arg = [&](size_t i) -> const char* { return at + i < args.size() ? args[at + i].c_str() : nullptr; };
    unsigned int address = 0;
    unsigned int value = 0;

    if (command == "readreg" || command == "readfloat") {
      if (!ParseU32(arg(0), address)) return Malformed(command);
      at += 1;
      if (command == "readreg") {
        const bool ok = device_.get_reg<unsigned int>(address, value, timeout_ms_);
        return Report(ok, command, address, ok ? Format("0x%08x (%u)", value, value) : "");
      }
      float f = 0;
      const bool ok = device_.get_reg<float>(address, f, timeout_ms_);
      return Report(ok, command, address, ok ? Format("%g", f) : "");
    }
    if (command == "writereg" || command == "writefloat") {
      if (!ParseU32(arg(0), address) || arg(1) == nullptr) return Malformed(command);
      bool ok = false;
      if (command == "writereg") {
        if (!ParseU32(arg(1), value)) return Malformed(command);
        ok = device_.set_reg<unsigned int>(address, value, timeout_ms_);
      } else {
        // The float text is not checked: text that is not a number writes 0.
        ok = device_.set_reg<float>(address, std::strtof(arg(1), nullptr), timeout_ms_);
      }
      at += 2;
      return Report(ok, command, address, "");
    }
    if (command == "readmem") {
      unsigned int count = 0;
      // COUNT must fit the unsigned short length that get_mem takes, 1 to 65535.
      if (!ParseU32(arg(0), address) || !ParseU32(arg(1), count) || count == 0 || count > 0xFFFF) {
        return Malformed(command);
      }
      at += 2;
      std::vector<unsigned char> out(count);
      unsigned short received = 0;
      const bool ok = device_.get_mem(address, static_cast<unsigned short>(count), out.data(), received, count > 1460);
      // Only the bytes actually received are printed, which may be fewer than COUNT.
      return Report(ok, command, address, ok ? Hex(out.data(), received) : "");
    }
    if (command == "writemem") {
      std::vector<unsigned char> bytes;
      if (!ParseU32(arg(0), address) || arg(1) == nullptr || !ParseHex(arg(1), bytes) || bytes.size() > 0xFFFF) {
        return Malformed(command);
      }
      at += 2;
      const bool ok = device_.set_mem(address, bytes.data(), static_cast<unsigned short>(bytes.size()));
      return Report(ok, command, address, "");
    }
    if (command == "writeregs") {
      if (arg(0) == nullptr) return Malformed(command);
      // A map keeps the last value given for a repeated address and sends the addresses in
      // ascending order.
      std::map<unsigned int, unsigned int> list;
      std::string rest = arg(0);
      at += 1;
      while (!rest.empty()) {
        const std::string item = rest.substr(0, rest.find(','));
        // "1=2,3=4" splits into "1=2" and then "3=4"; an empty item, as in ",,", has no '=' and is
        // refused.
        rest = item.size() < rest.size() ? rest.substr(item.size() + 1) : "";
        const size_t eq = item.find('=');
        unsigned int a = 0;
        unsigned int v = 0;
        if (eq == std::string::npos || !ParseU32(item.substr(0, eq).c_str(), a) ||
            !ParseU32(item.substr(eq + 1).c_str(), v)) {
          return Malformed(command);
        }
        list[a] = v;
      }
      const bool ok = device_.set_reg_list(list);
      return Report(ok, command, list.empty() ? 0 : list.begin()->first, Format("%zu registers", list.size()));
    }
    if (command == "operreg" || command == "sensorreg") {
      const bool sensor = command == "sensorreg";
      const char* mode = arg(0);
      const bool write = mode != nullptr && std::strcmp(mode, "write") == 0;
      if (mode == nullptr || (!write && std::strcmp(mode, "read") != 0)) return Malformed(command);
      unsigned int sensor_type = 0;
      size_t next = 1;
      // Only sensorreg takes TYPE; next counts the arguments used so at can skip all of them.
      if (sensor && !ParseU32(arg(next++), sensor_type)) return Malformed(command);
      if (!ParseU32(arg(next++), address)) return Malformed(command);
      if (write && !ParseU32(arg(next++), value)) return Malformed(command);
      at += next;
      bool ok = false;
      std::string detail;
      if (sensor) {
        ok = device_.oper_custom_reg(static_cast<int>(sensor_type), write ? 1 : 0, address, value);
      } else {
        // The last argument is true for a read, and a read returns its result in value.
        const QZ_STATE state = device_.operate_register(address, value, !write);
        ok = state == QZ_SUCCESS;
        detail = Format("state %d ", state);
      }
      if (ok && !write) detail += Format("0x%08x (%u)", value, value);
      return Report(ok, command, address, detail);
    }
    if (command == "usermem" || command == "sdkmem") {
      const char* mode = arg(0);
      unsigned int offset = 0;
      if (mode == nullptr || !ParseU32(arg(1), offset)) return Malformed(command);
      const bool user = command == "usermem";
      if (std::strcmp(mode, "read") == 0) {
        unsigned int size = 0;
        if (!ParseU32(arg(2), size)) return Malformed(command);
        at += 3;
        unsigned char* data = nullptr;
        // For a read, data is a null pointer that oper_custom_mem sets; Hex then reads size bytes
        // from it.
        const bool ok = device_.oper_custom_mem(0, offset, &data, size, user);
        return Report(ok, command, offset, ok ? Hex(data, size) : "");
      }
      std::vector<unsigned char> bytes;
      // Any mode other than read reaches this point and must be write.
      if (std::strcmp(mode, "write") != 0 || arg(2) == nullptr || !ParseHex(arg(2), bytes)) return Malformed(command);
      at += 3;
      unsigned char* data = bytes.data();
      unsigned int size = static_cast<unsigned int>(bytes.size());
      return Report(device_.oper_custom_mem(1, offset, &data, size, user), command, offset, "");
    }
    if (command == "regname") {
      if (!ParseU32(arg(0), address)) return Malformed(command);
      at += 1;
      // No device call is made, so regname always reports success.
      std::printf("regname 0x%08x \"%s\"\n", address, SQAPI::DeviceGige::get_regname(address));
      std::fflush(stdout);
      return true;
    }
    std::fprintf(stderr, "unknown command: %s\n%s", command.c_str(), kUsage);
    // An unknown command stops the run, as a malformed one does.
    stopped_ = true;
    return false;
  }

  // A malformed or unknown command ends the run.
  bool stopped() const { return stopped_; }

 private:
  template <typename... A>
  static std::string Format(const char* format, A... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
  }

  // Prints one line, "COMMAND 0xADDRESS ok|failed [DETAIL]", flushed at once so lines keep their
  // order with stderr; returns ok so the caller can count failures.
  static bool Report(bool ok, const std::string& command, unsigned int address, const std::string& detail) {
    std::printf("%s 0x%08x %s%s%s\n", command.c_str(), address, ok ? "ok" : "failed", detail.empty() ? "" : " ",
                detail.c_str());
    std::fflush(stdout);
    return ok;
  }

  bool Malformed(const std::string& command) {
    std::fprintf(stderr, "malformed arguments of %s\n%s", command.c_str(), kUsage);
    stopped_ = true;
    return false;
  }

  SQAPI::DeviceGige& device_;
  int timeout_ms_;
  bool stopped_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string ip;
  std::string log_dir;
  int port = 3956;
  int type = 0;
  int timeout_ms = 2000;
  bool resend = false;
  int i = 1;
  // Options are read only up to the first argument without "--"; everything after it is commands.
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string option = argv[i];
    const bool has_value = i + 1 < argc;
    if (option == "--resend") {
      resend = true;
    } else if (option == "--ip" && has_value) {
      ip = argv[++i];
    } else if (option == "--port" && has_value) {
      // atoi gives 0 for a non-number, which the port check below refuses.
      port = std::atoi(argv[++i]);
    } else if (option == "--type" && has_value) {
      type = std::atoi(argv[++i]);
    } else if (option == "--timeout" && has_value) {
      timeout_ms = std::atoi(argv[++i]);
    } else if (option == "--log" && has_value) {
      log_dir = argv[++i];
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // An address and at least one command are required.
  if (ip.empty() || i >= argc || port <= 0 || port > 65535) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // With --log every level goes to DIR/qz_camera.log; without, the SDK's default log applies.
  if (!log_dir.empty()) SqSetInfoOutput(0, false, log_dir.c_str(), 0);

  SQAPI::DeviceGige device(type, 0);
  // If the channel cannot be aimed, no command runs and the exit status is 1.
  if (!device.aim_control_channel(ip, port, resend)) {
    std::fprintf(stderr, "cannot aim the control channel at %s:%d\n", ip.c_str(), port);
    return 1;
  }

  const std::vector<std::string> args(argv + i, argv + argc);
  Runner runner(device, timeout_ms);
  bool all_ok = true;
  // Run is called before all_ok is tested, so a failed command does not skip later ones; only a
  // stop ends the loop.
  for (size_t at = 0; at < args.size() && !runner.stopped();) all_ok = runner.Run(args, at) && all_ok;
  // A malformed or unknown command gives status 2 even after earlier failures.
  if (runner.stopped()) return 2;
  return all_ok ? 0 : 1;
}
