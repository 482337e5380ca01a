#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::appknowledge {

/// The privacy test run before any knowledge or training text is stored: it
/// reports e-mail addresses, personal file paths, full URLs with a path and
/// the user's personal names. Stateless; safe from any thread.
struct AppKnowledgeLint {
    AppKnowledgeLint() = delete;

    /// `allowed`, or `rejected` with its findings in the order found (never
    /// empty).
    class Verdict {
    public:
        static Verdict allowed() { return Verdict({}); }
        static Verdict rejected(std::vector<std::string> reasons) { return Verdict(std::move(reasons)); }

        bool isAllowed() const noexcept { return reasons_.empty(); }
        /// The findings of a rejection; empty when allowed.
        const std::vector<std::string>& reasons() const noexcept { return reasons_; }
        bool operator==(const Verdict&) const = default;

    private:
        explicit Verdict(std::vector<std::string> reasons) : reasons_(std::move(reasons)) {}
        std::vector<std::string> reasons_;
    };

    /// The findings of `text`: "contains an email address", "contains a
    /// personal file path", "contains a full URL with a path", then
    /// "contains the personal name “<name>”" for each listed name (trimmed;
    /// one of more than three characters that holds a space or has more than
    /// five) found as a whole word in any letter case. Never fails.
    static Verdict check(std::string_view text, const std::vector<std::string>& personalNames);
};

} // namespace vesk::appknowledge
