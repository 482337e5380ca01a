#pragma once

#include "Platform/Paths/Paths.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk::kit {

/// Where the application's loopback connector listens and whether it is on.
/// JSON: {"enabled":<bool>,"port":<int>}.
struct ConnectorDiscovery {
    std::int64_t port = 0;
    bool enabled = false;
    bool operator==(const ConnectorDiscovery&) const = default;
};

/// The discovery file "connector.json" in the data folder: the application
/// writes it whenever its connector starts or stops, the stdio relay reads
/// it once. Writes replace the file atomically, so a reader sees the old or
/// the new file and never a part. Folder 0700, file 0600. Stateless.
namespace ConnectorDiscoveryFile {

inline constexpr std::string_view fileName = "connector.json";
/// Largest file a reader accepts.
inline constexpr std::size_t maximumFileBytes = 4'096;

/// "<Application Support>/Orvane", the data folder of the standard
/// configuration; none when the system names no such folder.
std::optional<std::filesystem::path> standardDataDirectory(const platform::Paths& paths = platform::LinuxPaths{});

/// Creates the folder owner-only and writes the file into it. Throws the
/// folder's or the write's error; an earlier file then stays intact.
void write(const ConnectorDiscovery& discovery, const std::filesystem::path& folder);

/// The record in the folder's file; none when it is missing, unreadable,
/// over 4,096 bytes, not JSON with an integer "port" and a Boolean
/// "enabled", or names a port outside 1 to 65,535.
std::optional<ConnectorDiscovery> read(const std::filesystem::path& folder);

/// `read` of the standard data folder.
std::optional<ConnectorDiscovery> readFromStandardLocation(const platform::Paths& paths = platform::LinuxPaths{});

} // namespace ConnectorDiscoveryFile

} // namespace vesk::kit
