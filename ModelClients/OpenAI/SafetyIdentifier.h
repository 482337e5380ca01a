#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform {
class Defaults;
}

namespace vesk::models {

/// The installation's stable, anonymous identifier sent with every OpenAI
/// request: "vesk_" and 32 lower-case hexadecimal digits, made once and kept
/// in the user defaults. One store serves the process (the application makes
/// it at start-up); reading, making and saving happen under its lock, so
/// concurrent first requests agree on one identifier.
class SafetyIdentifier {
public:
    static constexpr std::string_view kDefaultsKey = "vesk.openai.safetyIdentifier";

    explicit SafetyIdentifier(std::shared_ptr<platform::Defaults> defaults);

    /// The cached identifier; else the stored one; else a new one from a
    /// random UUID. Whatever is found or made is stored and cached. A
    /// defaults store that cannot be written leaves the identifier cached
    /// for this process only.
    std::string value();

private:
    std::shared_ptr<platform::Defaults> defaults_;
    std::mutex mutex_;
    std::optional<std::string> cached_;
};

} // namespace vesk::models
