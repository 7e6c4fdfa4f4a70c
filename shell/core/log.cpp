/*
 * Keeps one process-wide log sink behind a mutex, with an atomic level cap so that enabled() tests
 * a level without taking the lock.
 */
#include "brindlewick/shell/log.hpp"

#include <atomic>
#include <mutex>

namespace brindlewick::shell::log {
namespace {

std::mutex g_mutex;
sink g_sink;  // guarded by g_mutex
std::atomic<level> g_max_level{level::off};

}  // namespace

void install(sink logger, level max) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(logger);
    // Installing an empty sink forces the cap to off, so enabled() then rejects every level.
    g_max_level = g_sink ? max : level::off;
}

level max_level() { return g_max_level.load(); }

bool enabled(level record_level) {
    return record_level != level::off && static_cast<int>(record_level) <= static_cast<int>(g_max_level.load());
}

void emit(level record_level, std::string_view target, std::string_view message) {
    if (!enabled(record_level)) return;
    std::lock_guard lock(g_mutex);
    if (g_sink) g_sink(record_level, target, message);
}

}  // namespace brindlewick::shell::log
