// The operating system under the communication tool's links: IPv4 sockets and serial ports. Only
// this pair includes the socket, poll and terminal headers. Descriptors are ints, -1 for none; error
// numbers are the system's errno values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QzProtocol {
namespace os {

// What a wait for readability found.
enum class Ready { kData, kTimeout, kHangup, kError };

// Sockets.
int TcpSocket();
int UdpSocket();
// Binds to ip:port (port modulo 65536); 0 or the error number. A text that is no dotted IPv4 address
// gives EINVAL.
int Bind(int fd, const std::string& ip, int port);
// The listener's address may be reused at once after a server closed with clients.
void AllowAddressReuse(int fd);
int Listen(int fd, int backlog);
// Accepts one client: its descriptor and its peer key ("a.b.c.d:port"), or -1 and errno.
int Accept(int fd, std::string* key);
// Blocking connect to ip:port; 0 or the error number.
int Connect(int fd, const std::string& ip, int port);
// One send call without SIGPIPE: the count sent, or -1 with *error set.
long SendOnce(int fd, const char* data, size_t length, int* error);
// One datagram to ip:port: the count sent, or -1.
long SendDatagram(int fd, const std::string& ip, int port, const char* data, size_t length);
// One socket read of up to `capacity` bytes, not waiting: the count (0 at the end of a stream), or -1.
long ReadOnce(int fd, char* buffer, size_t capacity);
// Waits up to timeout_ms for readability of one descriptor.
Ready WaitReadable(int fd, int timeout_ms);
// Wakes a thread blocked on the socket (shutdown), then nothing more.
void Shutdown(int fd);
void CloseFd(int fd);
// A broken connection, as a send reports it.
bool IsBrokenConnection(int error);

// Waits on many descriptors: (*readable)[i] tells whether fds[i] is readable (or hung up or failed).
// Returns the number ready, 0 on time-out, -1 on failure.
int WaitManyReadable(const std::vector<int>& fds, std::vector<unsigned char>* readable, int timeout_ms);

// Serial ports, driven with termios on the link's own thread.
// Opens the device for exclusive reading and writing (flock, also against root, and TIOCEXCL), without
// making it the controlling terminal; -1 when it does not exist or another holder has it.
int OpenSerialDevice(const std::string& path);
// The line settings: false when the device is no terminal.
struct SerialSettings;
bool ReadSerialSettings(int fd, SerialSettings* settings);
// Sets baud, parity (0 none, 1 odd, 2 even, 3 mark, 4 space), data bits (5-8) and stop bits (0 one,
// 1 one and a half with 5 data bits, 2 two with 6-8 data bits) on the settings read, raw bytes with
// reads returning at once; false for a value the line cannot take or a refused write.
bool WriteSerialSettings(int fd, SerialSettings* settings, unsigned baud, int parity, int data_bits, int stop_bits);
// Drops what is queued in both directions.
bool FlushSerial(int fd);
// One read of what the port holds: the count, 0 or -1.
long ReadSerial(int fd, char* buffer, size_t capacity);
// Writes until everything is out or the deadline passes: the count written, or -1 when the first write
// failed.
long WriteSerial(int fd, const char* data, size_t length, int timeout_ms);

// The termios2 record, kept opaque so that callers need no terminal header.
struct SerialSettings {
  alignas(8) unsigned char raw[64];
};

}  // namespace os
}  // namespace QzProtocol
