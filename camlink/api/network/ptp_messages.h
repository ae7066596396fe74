// PTP version 2 messages as the SDK's master sends them, and one reading of the host wall clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One reading of the host wall clock (UTC, no TAI offset).
struct PtpTimestamp {
  int64_t seconds = 0;
  int32_t na_seconds = 0;
};

enum PtpMessageType : uint8_t {
  PTP_SYNC = 0,
  PTP_DELAY_REQ = 1,
  PTP_FOLLOW_UP = 8,
  PTP_DELAY_RESP = 9,
  PTP_ANNOUNCE = 11,
};

constexpr size_t kPtpHeaderLength = 34;
constexpr size_t kPtpSyncLength = 44;
constexpr size_t kPtpFollowUpLength = 44;
constexpr size_t kPtpDelayRespLength = 54;
constexpr size_t kPtpAnnounceLength = 64;

// A wall-clock reading in 100 ns ticks since 1970-01-01 00:00:00 UTC as a timestamp.
PtpTimestamp PtpTimestampFromTicks(int64_t ticks);
// The host wall clock now.
PtpTimestamp PtpNow();

// "aabbccFFFEddeeff" from the MAC text "aa:bb:cc:dd:ee:ff" (EUI-48 to EUI-64); empty when the text
// does not hold twelve hexadecimal digits.
std::string PtpClockIdentityFromMac(const std::string& mac);
