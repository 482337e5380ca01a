#pragma once

namespace vesk::kit {

/// Whether this is a debug build: one compiled without NDEBUG, as CMake's
/// Debug configuration compiles. Release configurations define NDEBUG and are
/// release builds.
bool isDebugBuild() noexcept;

} // namespace vesk::kit
