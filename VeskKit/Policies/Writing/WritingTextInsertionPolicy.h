#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// Whether the text already in a compose field may stay behind a draft put in
/// front of it.
class WritingTextInsertionPolicy {
public:
    WritingTextInsertionPolicy() = delete;

    /// True when the existing text (trimmed of white space and newlines) is
    /// empty; or equals the protected suffix (both trimmed, case-sensitive;
    /// a blank suffix is ignored); or, lower-cased, starts with "--\n",
    /// "-- \n" or ">"; or starts with "on " or "den " and its first line ends
    /// with "wrote:" or "skrev:". Anything else the user typed would end up
    /// after the draft, so the answer is false.
    static bool canInsertBeforeExisting(std::string_view existing,
                                        const std::optional<std::string>& protectedSuffix);
};

} // namespace vesk::kit
