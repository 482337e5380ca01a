#include "VeskKit/Services/Config/AppChangelog.h"

#include "Base/Json/Reader.h"

#include <fstream>
#include <iterator>

namespace vesk::kit {

void from_json(const nlohmann::json& j, AppChangelog::Entry& entry) {
    json::expectObject(j);
    entry.version = json::requireString(j, "version");
    entry.build = json::requireInt64(j, "build");
    entry.date = json::requireString(j, "date");
    entry.notes = json::requireList<std::string>(j, "notes");
}

void from_json(const nlohmann::json& j, AppChangelog& changelog) {
    json::expectObject(j);
    changelog.changelog = json::requireList<AppChangelog::Entry>(j, "changelog");
}

AppChangelog AppChangelog::bundled(const platform::ResourceBundles& bundles) {
    const std::optional<platform::ResourceBundle> bundle = bundles.named(kBundleName);
    const std::optional<std::filesystem::path> file =
        bundle ? bundle->url("changelog", "json") : std::nullopt;
    if (!file) throw AppChangelogError(AppChangelogError::Case::fileNotFound, "The changelog resource was not found.");
    std::ifstream in(*file, std::ios::binary);
    std::string bytes;
    if (in.is_open()) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        throw AppChangelogError(AppChangelogError::Case::readFailed, "The changelog resource could not be read.");
    }
    return json::decode<AppChangelog>(json::parse(bytes));
}

} // namespace vesk::kit
