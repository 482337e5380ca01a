#include "VeskKit/Services/Connector/ConnectorDiscoveryFile.h"

#include "Base/Json/Coding.h"
#include "Base/System/System.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fcntl.h>

#include <array>
#include <cstddef>
#include <string>

namespace vesk::kit::ConnectorDiscoveryFile {

std::optional<std::filesystem::path> standardDataDirectory(const platform::Paths& paths) {
    const auto support = paths.applicationSupport();
    if (!support) return std::nullopt;
    return *support / "Orvane";
}

void write(const ConnectorDiscovery& discovery, const std::filesystem::path& folder) {
    PrivateFiles::createDirectory(folder);
    json::Value object = json::Value::object();
    object["enabled"] = discovery.enabled;
    object["port"] = discovery.port;
    const std::filesystem::path file = folder / std::string(fileName);
    PrivateFiles::write(json::write(object, json::WriteOptions::canonical()), file);
    PrivateFiles::protect(file);
}

std::optional<ConnectorDiscovery> read(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / std::string(fileName);
    std::string bytes;
    try {
        FileDescriptor fd = system::open(file, O_RDONLY | O_CLOEXEC);
        std::array<std::byte, maximumFileBytes + 1> buffer{};
        while (bytes.size() <= maximumFileBytes) {
            const std::size_t wanted = maximumFileBytes + 1 - bytes.size();
            const std::size_t count = system::read(fd, std::span(buffer.data(), wanted), file);
            if (count == 0) break;
            bytes.append(reinterpret_cast<const char*>(buffer.data()), count);
        }
    } catch (const SystemError&) {
        return std::nullopt;
    }
    if (bytes.size() > maximumFileBytes) return std::nullopt;
    try {
        const json::Value object = json::expectObject(json::parse(bytes));
        ConnectorDiscovery discovery;
        discovery.port = json::requireInt64(object, "port");
        discovery.enabled = json::requireBool(object, "enabled");
        if (discovery.port < 1 || discovery.port > 65'535) return std::nullopt;
        return discovery;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

std::optional<ConnectorDiscovery> readFromStandardLocation(const platform::Paths& paths) {
    const auto folder = standardDataDirectory(paths);
    if (!folder) return std::nullopt;
    return read(*folder);
}

} // namespace vesk::kit::ConnectorDiscoveryFile
