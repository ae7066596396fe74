// Linux sockets and termios2 terminals. Built outside the unity batches: the kernel's terminal header
// cannot share a unit with the C library's <termios.h>.
#include "link_platform.h"

#include <arpa/inet.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace QzProtocol {
namespace os {

// termios2 is read and written through the raw bytes of SerialSettings; the assertion stops a
// build where the kernel record would overrun them.
static_assert(sizeof(termios2) <= sizeof(SerialSettings::raw), "termios2 fits the opaque record");

namespace {

// Zeroes the record so unused fields are zero. The port is cast to 16 bits, so 65537 becomes 1.
// Returns false for any text inet_pton cannot read as dotted IPv4.
bool MakeAddress(const std::string& ip, int port, sockaddr_in* address) {
  std::memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(port));
  return inet_pton(AF_INET, ip.c_str(), &address->sin_addr) == 1;
}

termios2* AsTermios(SerialSettings* settings) { return reinterpret_cast<termios2*>(settings->raw); }

// The rates that have a B constant; the others go as BOTHER with the number itself.
speed_t BaudConstant(unsigned baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // With BOTHER the kernel takes the rate from c_ispeed and c_ospeed, which WriteSerialSettings
    // sets to the number itself, so a rate such as 250000 still works.
    default: return BOTHER;
  }
}

}  // namespace

int TcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
int UdpSocket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

int Bind(int fd, const std::string& ip, int port) {
  sockaddr_in address;
  // An unreadable address gives EINVAL without calling bind; every other failure returns bind's
  // errno.
  if (!MakeAddress(ip, port, &address)) return EINVAL;
  return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

void AllowAddressReuse(int fd) {
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : errno; }

int Accept(int fd, std::string* key) {
  sockaddr_in address;
  socklen_t size = sizeof address;
  // accept4 sets close-on-exec at once, like the sockets made by TcpSocket and UdpSocket.
  const int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
  if (client < 0) return -1;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  *key = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
  return client;
}

int Connect(int fd, const std::string& ip, int port) {
  sockaddr_in address;
  if (!MakeAddress(ip, port, &address)) return EINVAL;
  // A connect interrupted by a signal is tried again; any other failure returns its errno.
  while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE, which
// IsBrokenConnection then recognises.
long SendOnce(int fd, const char* data, size_t length, int* error) {
  const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
  *error = sent < 0 ? errno : 0;
  return static_cast<long>(sent);
}

long SendDatagram(int fd, const std::string& ip, int port, const char* data, size_t length) {
  sockaddr_in address;
  if (!MakeAddress(ip, port, &address)) return -1;
  return static_cast<long>(
      ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address));
}

long ReadOnce(int fd, char* buffer, size_t capacity) {
  ssize_t count;
  // MSG_DONTWAIT returns -1 with EAGAIN when nothing is queued; reads interrupted by a signal are
  // retried.
  do {
    count = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
  } while (count < 0 && errno == EINTR);
  return static_cast<long>(count);
}

long ReadSerial(int fd, char* buffer, size_t capacity) {
  // The port is open with O_NONBLOCK and VMIN/VTIME 0, so an empty port does not block;
  // RawCOM::Run only calls this after poll reported data.
  const ssize_t count = ::read(fd, buffer, capacity);
  return static_cast<long>(count);
}

Ready WaitReadable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  const int ready = ::poll(&entry, 1, timeout_ms);
  if (ready == 0) return Ready::kTimeout;
  // An interrupted poll counts as a time-out, so callers simply wait again.
  if (ready < 0) return errno == EINTR ? Ready::kTimeout : Ready::kError;
  // POLLIN is checked first, even when POLLHUP is also set, so bytes that came before a hang-up
  // are still read; POLLNVAL marks a descriptor that is not open.
  if (entry.revents & POLLIN) return Ready::kData;
  if (entry.revents & POLLNVAL) return Ready::kError;
  return Ready::kHangup;
}

int WaitManyReadable(const std::vector<int>& fds, std::vector<unsigned char>* readable, int timeout_ms) {
  std::vector<pollfd> entries(fds.size());
  for (size_t i = 0; i < fds.size(); ++i) entries[i] = pollfd{fds[i], POLLIN, 0};
  const int ready = ::poll(entries.data(), entries.size(), timeout_ms);
  // readable is assigned only after a successful poll, and an interrupted poll returns 0 like a
  // time-out.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  readable->assign(fds.size(), 0);
  // Any returned event counts, so a hang-up or an error shows as readable and the read that
  // follows tells which it was.
  for (size_t i = 0; i < fds.size(); ++i) (*readable)[i] = entries[i].revents != 0;
  return ready;
}

void Shutdown(int fd) { ::shutdown(fd, SHUT_RDWR); }

void CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

bool IsBrokenConnection(int error) {
  return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ECONNABORTED;
}

int OpenSerialDevice(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on the modem lines; O_NOCTTY keeps the port from
  // becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // TIOCEXCL keeps out other users but not root; the lock keeps out every other holder.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  ::ioctl(fd, TIOCEXCL);
  return fd;
}

bool ReadSerialSettings(int fd, SerialSettings* settings) {
  // Zeroed first so the bytes of raw beyond termios2 hold defined values.
  std::memset(settings, 0, sizeof *settings);
  return ::ioctl(fd, TCGETS2, AsTermios(settings)) == 0;
}

bool WriteSerialSettings(int fd, SerialSettings* settings, unsigned baud, int parity, int data_bits,
                         int stop_bits) {
  termios2* tio = AsTermios(settings);
  // A baud of 0 is refused before any field is changed.
  if (baud == 0) return false;
  tcflag_t size;
  switch (data_bits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  bool two_stop;
  if (stop_bits == 0) {
    two_stop = false;
  } else if ((stop_bits == 2 && data_bits >= 6) || (stop_bits == 1 && data_bits == 5)) {
    two_stop = true;  // CSTOPB gives 1.5 stop bits with 5 data bits
  } else {
    return false;
  }
  tcflag_t parity_bits;
  switch (parity) {
    case 0: parity_bits = 0; break;
    case 1: parity_bits = PARENB | PARODD; break;
    case 2: parity_bits = PARENB; break;
    // CMSPAR makes the parity bit fixed: with PARODD it is always 1 (mark), without it always 0
    // (space).
    case 3: parity_bits = PARENB | PARODD | CMSPAR; break;
    case 4: parity_bits = PARENB | CMSPAR; break;
    default: return false;
  }
  const speed_t speed = BaudConstant(baud);
  // Clears the output speed, the input speed (shifted by IBSHIFT), size, stop and parity bits
  // before the new values are set, so nothing of the old line format remains.
  tio->c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  tio->c_cflag |= speed | (speed << IBSHIFT) | size | parity_bits | (two_stop ? CSTOPB : 0) | CREAD;
  tio->c_ispeed = baud;
  tio->c_ospeed = baud;
  // Bytes pass unchanged: no line editing, echo, signals or translations. Flow control stays as read.
  tio->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IMAXBEL);
  tio->c_oflag &= ~OPOST;
  tio->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // VMIN 0 and VTIME 0 make a read return at once with whatever is buffered, possibly nothing.
  tio->c_cc[VMIN] = 0;
  tio->c_cc[VTIME] = 0;
  return ::ioctl(fd, TCSETS2, tio) == 0;
}

// TCIOFLUSH discards both unread input and unsent output.
bool FlushSerial(int fd) { return ::ioctl(fd, TCFLSH, TCIOFLUSH) == 0; }

long WriteSerial(int fd, const char* data, size_t length, int timeout_ms) {
  // One deadline covers the whole message; a partial write does not restart it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  size_t written = 0;
  while (written < length) {
    const ssize_t count = ::write(fd, data + written, length - written);
    if (count > 0) {
      written += static_cast<size_t>(count);
      continue;
    }
    // A hard error after some bytes returns the partial count; -1 only when nothing went out.
    if (count < 0 && errno != EAGAIN && errno != EINTR) return written == 0 ? -1 : static_cast<long>(written);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Past the deadline the loop stops with what was written so far, for example 3 of 10 bytes.
    if (left.count() <= 0) break;
    pollfd entry{fd, POLLOUT, 0};
    // Waits for room for at most the time left. An event without POLLOUT (error or hang-up) ends
    // the loop with the partial count; a poll time-out goes back to the write and the deadline
    // check.
    if (::poll(&entry, 1, static_cast<int>(left.count())) > 0 && !(entry.revents & POLLOUT)) break;
  }
  return static_cast<long>(written);
}

}  // namespace os
}  // namespace QzProtocol
