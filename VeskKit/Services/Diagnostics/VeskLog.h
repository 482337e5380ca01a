#pragma once

#include "Platform/Log/Logger.h"

namespace vesk::kit {

/// The shared handles of the system log, all with the subsystem "com.orvane"
/// and a category equal to the handle's name. Each is made on first use
/// (safely against concurrent first use) and lives as long as the process.
namespace VeskLog {

inline constexpr std::string_view kSubsystem = "com.orvane";

const platform::Logger& perception();
const platform::Logger& memory();
const platform::Logger& retrieval();
const platform::Logger& agent();
const platform::Logger& voice();
const platform::Logger& ui();
const platform::Logger& core();

} // namespace VeskLog

} // namespace vesk::kit
