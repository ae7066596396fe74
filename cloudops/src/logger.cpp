#include "brevane/logger.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include "log_config.h"

namespace brevane {

namespace {

constexpr const char* kLoggerName = "qzfile_logger";
constexpr const char* kConfigFile = "logconfig.json";
constexpr const char* kPattern = "[%m-%d %H:%M:%S.%e] [%^%l%$] %v";
constexpr auto kFlushPeriod = std::chrono::seconds(3);

// Set once by shutdown(); afterwards nothing is written and the logger is not made again.
std::atomic<bool> g_shutDown{false};

std::string defaultFileName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char month[16] = {};
    std::strftime(month, sizeof month, "%Y-%m", &local);
    return std::string("logs/brevane_vision_") + month + "_.log";
}

void write(int level, const std::string& text)
{
    const std::shared_ptr<spdlog::logger> logger = spdlog::get(kLoggerName);
    if (!logger)
        return;
    switch (level) {
    case 0: logger->debug("{0}", text); break;
    case 1: logger->info("{0}", text); break;
    case 2: logger->warn("{0}", text); break;
    case 3: logger->error("{0}", text); break;
    case 4: logger->critical("{0}", text); break;
    default: logger->info("..{0}..", text); break;
    }
}

}  // namespace

BrevaneLogger::BrevaneLogger()
{
    init();
}

BrevaneLogger::~BrevaneLogger()
{
    shutdown();
}

// A failure to create the sink leaves the constructor by its exception, so the function-local
// object is not marked constructed and the next log() tries the whole set-up again.
BrevaneLogger& BrevaneLogger::instance()
{
    static BrevaneLogger logger;
    return logger;
}

void BrevaneLogger::init()
{
    initialised_ = true;
    spdlog::flush_every(kFlushPeriod);

    detail::LogConfig config;
    config.filename = defaultFileName();
    // Shows the default name: the configuration has not been read yet.
    std::cout << "QZ_LOGER_FILE: [ " << config.filename << " ] " << std::endl;

    std::ifstream file(kConfigFile);
    detail::readLogConfig(file, config);

    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        config.filename, detail::logFileBytes(config), static_cast<std::size_t>(config.maxfiles),
        false);
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::move(sink));
    logger->set_level(spdlog::level::debug);
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        kPattern, spdlog::pattern_time_type::local, "\r\n"));
    spdlog::register_logger(logger);
}

void BrevaneLogger::log(int /*unused*/, int level, const std::string& text)
{
    if (g_shutDown.load())
        return;
    instance();
    write(level, text);
}

void BrevaneLogger::shutdown()
{
    if (g_shutDown.exchange(true))
        return;
    write(0, "BrevaneLogger::shutdown() ...");
    spdlog::shutdown();
}

}  // namespace brevane
