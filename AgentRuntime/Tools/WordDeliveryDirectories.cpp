#include "AgentRuntime/Tools/WordDeliveryDirectories.h"

namespace vesk::agent {

namespace {

std::filesystem::path standardized(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

} // namespace

WordDeliveryDirectories::WordDeliveryDirectories(std::filesystem::path desktop, std::filesystem::path downloads)
    : desktop(standardized(desktop)), downloads(standardized(downloads)) {}

std::optional<WordDeliveryDirectories> WordDeliveryDirectories::currentUser(const platform::Paths& paths) {
    const auto home = paths.home();
    if (!home) return std::nullopt;
    return WordDeliveryDirectories(*home / "Desktop", *home / "Downloads");
}

} // namespace vesk::agent
