#include "Platform/Defaults/Defaults.h"

#include "Base/System/AtomicFile.h"
#include "Base/System/System.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- typed conversions --------------------------------------------------

std::string_view skipLeadingSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                             text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

/// The leading decimal integer of a text (after white space, with an optional
/// sign), clamped to the 64-bit range; 0 when there is none.
std::int64_t leadingInteger(std::string_view text) {
    text = skipLeadingSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Accumulate as a negative number so INT64_MIN is reachable.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        int digit = c - '0';
        if (!overflow && (value < (kMin + digit) / 10)) {
            overflow = true;
        }
        if (!overflow) {
            value = value * 10 - digit;
        }
    }
    if (overflow) {
        return negative ? kMin : std::numeric_limits<std::int64_t>::max();
    }
    if (negative) {
        return value;
    }
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

/// The leading decimal number of a text; 0 when there is none or it is out of
/// the finite double range.
double leadingDouble(std::string_view text) {
    text = skipLeadingSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
        return 0.0; // no "inf", "nan" or hexadecimal forms
    }
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    (void)end;
    if (ec != std::errc{} || !std::isfinite(value)) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::int64_t truncatedInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or above it clamps.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

std::int64_t jsonInteger(const json& value) {
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return truncatedInteger(value.get<double>());
}

// ---- files ---------------------------------------------------------------

std::string systemMessage(int error) {
    return std::system_category().message(error);
}

/// Creates `folder` and any missing parents with mode 0700.
void createPrivateFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        createPrivateFolder(folder.parent_path());
    }
    try {
        system::makeDirectory(folder, 0700);
    } catch (const SystemError& e) {
        if (e.systemError() != EEXIST) {
            throw DefaultsError(DefaultsError::Case::writeFailed, fmt::format("Could not create the folder {}: {}",
                                                            folder.string(), systemMessage(e.systemError())));
        }
    }
}

/// What could not be done, in the words of this component's messages.
std::string_view failedStep(SystemErrorCase step) {
    switch (step) {
    case SystemErrorCase::open: return "create a file beside";
    case SystemErrorCase::sync: return "flush";
    case SystemErrorCase::close: return "close";
    case SystemErrorCase::rename: return "replace";
    default: return "write";
    }
}

/// Replaces `file` with `bytes` so that a reader sees either the old or the
/// new content, never a part (see writeFileAtomically), creating its folder
/// first.
void writeAtomically(const fs::path& file, std::string_view bytes) {
    createPrivateFolder(file.parent_path());
    try {
        writeFileAtomically(file, bytes);
    } catch (const SystemError& e) {
        throw DefaultsError(DefaultsError::Case::writeFailed, fmt::format("Could not {} {}: {}", failedStep(e.errorCase()),
                                                        file.string(), systemMessage(e.systemError())));
    }
}

struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& info) {
    return Stamp{true, info.st_dev, info.st_ino, info.st_size,
                 static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                     info.st_mtim.tv_nsec};
}

Stamp currentStamp(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return Stamp{};
    }
    return stampOf(info);
}

} // namespace

// ---- Defaults ------------------------------------------------------------

Defaults::Defaults() : registered_(std::make_unique<json>(json::object())) {}

Defaults::~Defaults() = default;

std::optional<json> Defaults::object(std::string_view key) const {
    if (auto stored = storedObject(key)) {
        return stored;
    }
    std::lock_guard lock(registeredMutex_);
    auto found = registered_->find(key);
    if (found == registered_->end()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<std::string> Defaults::string(std::string_view key) const {
    auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_boolean()) {
        return std::string(value->get<bool>() ? "1" : "0");
    }
    if (value->is_number_unsigned()) {
        return std::to_string(value->get<std::uint64_t>());
    }
    if (value->is_number_integer()) {
        return std::to_string(value->get<std::int64_t>());
    }
    if (value->is_number_float()) {
        return fmt::format("{}", value->get<double>());
    }
    return std::nullopt;
}

bool Defaults::boolean(std::string_view key) const {
    auto value = object(key);
    if (!value) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number_integer()) {
        return jsonInteger(*value) != 0;
    }
    if (value->is_number_float()) {
        return value->get<double>() != 0.0;
    }
    if (value->is_string()) {
        auto text = value->get_ref<const std::string&>();
        auto trimmed = skipLeadingSpace(text);
        if (equalsIgnoringCase(trimmed, "yes") || equalsIgnoringCase(trimmed, "true")) {
            return true;
        }
        return leadingInteger(trimmed) != 0;
    }
    return false;
}

std::int64_t Defaults::integer(std::string_view key) const {
    auto value = object(key);
    if (!value) {
        return 0;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    if (value->is_number()) {
        return jsonInteger(*value);
    }
    if (value->is_string()) {
        return leadingInteger(value->get_ref<const std::string&>());
    }
    return 0;
}

double Defaults::doubleValue(std::string_view key) const {
    auto value = object(key);
    if (!value) {
        return 0.0;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1.0 : 0.0;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        return leadingDouble(value->get_ref<const std::string&>());
    }
    return 0.0;
}

void Defaults::registerDefaults(const json& defaults) {
    if (!defaults.is_object()) {
        throw DefaultsError(DefaultsError::Case::invalidDefaults, "Registered defaults must be a JSON object.");
    }
    std::lock_guard lock(registeredMutex_);
    for (const auto& [key, value] : defaults.items()) {
        (*registered_)[key] = value;
    }
}

// ---- LinuxDefaults -------------------------------------------------------

struct LinuxDefaults::State {
    json values = json::object();
    bool loaded = false;
    Stamp stamp;
    /// Why the file on disk may not be replaced yet: it exists but could not
    /// be read, or it is damaged and could not be copied aside. A change then
    /// fails rather than destroy what the file holds.
    std::optional<std::string> blocked;
    /// The damaged file's bytes while they still wait to be copied aside.
    std::optional<std::string> damaged;
};

namespace {

fs::path standardFolder(const Paths& paths) {
    auto config = paths.configHome();
    if (!config) {
        throw DefaultsError(DefaultsError::Case::noConfigFolder, "The user has no configuration folder.");
    }
    return *config / LinuxDefaults::kFolderName;
}

fs::path domainFile(const std::string& domain, const fs::path& folder) {
    if (!isPlainFileName(domain)) {
        throw DefaultsError(DefaultsError::Case::invalidDomain,
                            fmt::format("\"{}\" is not a valid defaults domain name.", domain));
    }
    return folder / (domain + ".json");
}

/// Brings the cache in line with the file when the file changed on disk.
void refresh(const fs::path& file, LinuxDefaults::State& state);

} // namespace

LinuxDefaults::LinuxDefaults(std::string domain, const Paths& paths)
    : LinuxDefaults(std::move(domain), standardFolder(paths)) {}

LinuxDefaults::LinuxDefaults(std::string domain, fs::path folder)
    : domain_(std::move(domain)), file_(domainFile(domain_, folder)),
      state_(std::make_unique<State>()) {}

LinuxDefaults::~LinuxDefaults() = default;

namespace {

fs::path badCopyOf(const fs::path& file) {
    fs::path bad = file;
    bad += ".bad";
    return bad;
}

/// Copies the damaged file's bytes aside, once; unblocks the file on success.
void preserveDamaged(const fs::path& file, LinuxDefaults::State& state) {
    if (!state.damaged) {
        return;
    }
    try {
        writeAtomically(badCopyOf(file), *state.damaged);
        state.damaged.reset();
        state.blocked.reset();
    } catch (const DefaultsError& e) {
        state.blocked = fmt::format("{} is damaged and could not be copied aside ({}); it was "
                                    "not replaced.",
                                    file.string(), e.what());
    }
}

void refresh(const fs::path& file, LinuxDefaults::State& state) {
    Stamp now = currentStamp(file);
    if (state.loaded && now == state.stamp) {
        return;
    }
    state.loaded = true;
    state.stamp = now;
    state.values = json::object();
    state.blocked.reset();
    state.damaged.reset();
    if (!now.exists) {
        return;
    }
    std::string bytes;
    bool readAll = false;
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd) {
        struct stat info {};
        if (::fstat(fd.get(), &info) == 0) {
            state.stamp = stampOf(info);
            char buffer[8192];
            for (;;) {
                ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n == 0) readAll = true;
                if (n <= 0) break;
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    if (!readAll) {
        state.blocked = fmt::format("{} could not be read; it was not replaced.", file.string());
        return;
    }
    json parsed = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        state.values = std::move(parsed);
        return;
    }
    // Damaged: it reads as empty and stays in place until a change replaces
    // it, and a copy is kept aside so that replacing it loses nothing.
    state.damaged = std::move(bytes);
    preserveDamaged(file, state);
}

} // namespace

std::optional<json> LinuxDefaults::storedObject(std::string_view key) const {
    std::lock_guard lock(mutex_);
    refresh(file_, *state_);
    auto found = state_->values.find(key);
    if (found == state_->values.end()) {
        return std::nullopt;
    }
    return *found;
}

void LinuxDefaults::set(std::string_view key, const json& value) {
    if (value.is_null()) {
        remove(key);
        return;
    }
    write(key, &value);
}

void LinuxDefaults::remove(std::string_view key) {
    write(key, nullptr);
}

void LinuxDefaults::write(std::string_view key, const json* value) {
    if (value != nullptr) {
        // Refuse what cannot be written (texts that are not UTF-8) before
        // anything changes.
        try {
            (void)value->dump();
        } catch (const json::exception& e) {
            throw DefaultsError(DefaultsError::Case::invalidValue,
                                fmt::format("The value for \"{}\" cannot be stored: {}", key, e.what()));
        }
    }
    std::lock_guard lock(mutex_);
    refresh(file_, *state_);
    auto& values = state_->values;
    if (value == nullptr) {
        auto found = values.find(key);
        if (found == values.end()) {
            return; // nothing to remove, nothing to write
        }
        values.erase(found);
    } else {
        values[std::string(key)] = *value;
    }
    preserveDamaged(file_, *state_);
    if (state_->blocked) {
        throw DefaultsError(DefaultsError::Case::writeFailed, *state_->blocked);
    }
    writeAtomically(file_, values.dump(2) + "\n");
    state_->stamp = currentStamp(file_);
}

} // namespace vesk::platform
