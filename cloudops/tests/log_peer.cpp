// A second library that logs through Cloudops' logger, as Palletscan does.
#include <string>

#include "brevane/logger.h"

extern "C" __attribute__((visibility("default"))) void cloudops_peer_log(int number, const char* text)
{
    brevane::BrevaneLogger::log(1, 1, "peer " + std::to_string(number) + " " + text);
}
