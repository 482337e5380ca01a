#include "Platform/Bundle/Bundle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kBundleSuffix = ".bundle";

/// "X.bundle" and "X" name the same bundle.
std::string_view baseName(std::string_view name) {
    if (name.size() > kBundleSuffix.size() && name.ends_with(kBundleSuffix)) {
        name.remove_suffix(kBundleSuffix.size());
    }
    return name;
}

std::unique_ptr<const json> loadKeys(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::make_unique<const json>(json::object());
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    json parsed = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        return std::make_unique<const json>(json::object());
    }
    return std::make_unique<const json>(std::move(parsed));
}

std::unique_ptr<const json> copyKeys(const json& keys) {
    return std::make_unique<const json>(keys.is_object() ? keys : json::object());
}

std::optional<json> lookUp(const json& keys, std::string_view key) {
    auto found = keys.find(key);
    if (found == keys.end()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<fs::path> existingFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return folder;
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> executableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.has_parent_path()) {
        return std::nullopt;
    }
    return exe.parent_path();
}

// ---- BundleInfo ----------------------------------------------------------

std::optional<std::string> BundleInfo::string(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::string> BundleInfo::bundleIdentifier() const {
    auto identifier = string(kIdentifierKey);
    if (!identifier || identifier->empty()) {
        return std::nullopt;
    }
    return identifier;
}

std::optional<std::string> BundleInfo::shortVersion() const {
    return string(kShortVersionKey);
}

std::optional<std::string> BundleInfo::build() const {
    return string(kBuildKey);
}

LinuxBundleInfo::LinuxBundleInfo() {
    if (auto folder = executableDirectory()) {
        keys_ = loadKeys(*folder / kFileName);
    } else {
        keys_ = copyKeys(json::object());
    }
}

LinuxBundleInfo::LinuxBundleInfo(const fs::path& file) : keys_(loadKeys(file)) {}

LinuxBundleInfo::~LinuxBundleInfo() = default;

std::optional<json> LinuxBundleInfo::object(std::string_view key) const {
    return lookUp(*keys_, key);
}

FakeBundleInfo::FakeBundleInfo(const json& keys) : keys_(copyKeys(keys)) {}

FakeBundleInfo::~FakeBundleInfo() = default;

std::optional<json> FakeBundleInfo::object(std::string_view key) const {
    return lookUp(*keys_, key);
}

// ---- resource bundles ----------------------------------------------------

std::optional<fs::path> ResourceBundle::url(std::string_view name,
                                            std::string_view extension) const {
    std::string fileName(name);
    if (!extension.empty()) {
        fileName += '.';
        fileName += extension;
    }
    if (!isPlainFileName(name) || !isPlainFileName(fileName)) {
        return std::nullopt;
    }
    fs::path file = folder_ / fileName;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    return file;
}

std::vector<fs::path> ResourceBundle::urls(std::string_view extension,
                                           std::string_view subdirectory) const {
    std::vector<fs::path> files;
    if (!subdirectory.empty() && !isPlainFileName(subdirectory)) return files;
    const fs::path folder = subdirectory.empty() ? folder_ : folder_ / std::string(subdirectory);
    const std::string suffix = "." + std::string(extension);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') || name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        std::error_code typeError;
        if (it->is_regular_file(typeError)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<ResourceBundle> LinuxResourceBundles::named(std::string_view name) const {
    std::string_view base = baseName(name);
    if (!isPlainFileName(base)) {
        return std::nullopt;
    }
    std::string folderName = std::string(base) + std::string(kFolderSuffix);
    std::vector<fs::path> roots;
    if (const char* root = std::getenv(std::string(kOverrideVariable).c_str());
        root != nullptr && *root != '\0') {
        roots.emplace_back(root);
    }
    if (auto folder = executableDirectory()) {
        roots.push_back(*folder);
    }
    for (const auto& root : roots) {
        if (auto folder = existingFolder(root / folderName)) {
            return ResourceBundle(*folder);
        }
    }
    return std::nullopt;
}

void FakeResourceBundles::add(std::string name, fs::path folder) {
    std::lock_guard lock(mutex_);
    bundles_.emplace_back(std::move(name), std::move(folder));
}

std::optional<ResourceBundle> FakeResourceBundles::named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    lookups_.emplace_back(name);
    std::string_view base = baseName(name);
    for (const auto& [bundleName, folder] : bundles_) {
        if (bundleName == base) {
            return ResourceBundle(folder);
        }
    }
    return std::nullopt;
}

std::vector<std::string> FakeResourceBundles::lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
}

} // namespace vesk::platform
