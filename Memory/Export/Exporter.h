#pragma once

// Two readable views of the memory a store holds: Markdown (one file per card
// filed by month, per entity with its relations and recent cards, and per day
// summary with the day's work sessions; cards link entities as [[name]]) and
// JSON ("memory.json" with cards, entities, sessions and active profile
// facts, and "moments.jsonl"). The export of all local data runs both over
// the store of the database copy, so they read one unchanging database.

#include "Base/Time/Date.h"
#include "Memory/Store/MemoryStore.h"
#include "VeskKit/Records/Card.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace vesk::memory {

class Exporter {
public:
    struct ExportReport {
        long cardFiles = 0;
        long entityFiles = 0;
        long dayFiles = 0;
        std::filesystem::path root;

        bool operator==(const ExportReport&) const = default;
    };

    /// Day and month keys are taken in `timeZone` (an ICU zone identifier;
    /// empty for the user's current zone).
    explicit Exporter(std::shared_ptr<const MemoryStore> store, std::string timeZone = {});

    /// Writes the Markdown view under `folder`: the cards that the store's
    /// range read gives for 0 through `now`, all entities, and the day
    /// summaries with the sessions of their calendar day. Folders are made
    /// only for files that go into them. Throws the first error of the store,
    /// the file system or JSON, keeping what was written.
    ExportReport exportMarkdown(const std::filesystem::path& folder, Date now) const;

    /// Writes "memory.json" and "moments.jsonl" under `folder`.
    void exportJSON(const std::filesystem::path& folder, Date now) const;

    /// The card file: front matter, title and body, with the first literal
    /// occurrence of each entity name of 4 or more characters linked.
    static std::string cardMarkdown(const kit::Card& card, const std::set<std::string>& entityNames);

    /// "yyyy-MM-dd" of the day holding `millis` in the user's current zone.
    static std::string dayKey(std::int64_t millis);

    /// The file-name form of a title, name or identifier: lower-cased, every
    /// character that is neither letter nor number made "-", runs of "-"
    /// collapsed and trimmed, at most 60 characters; "untitled" when nothing
    /// is left.
    static std::string slug(std::string_view text);

private:
    std::string dayKeyIn(std::int64_t millis) const;

    std::shared_ptr<const MemoryStore> store_;
    std::string timeZone_;
};

} // namespace vesk::memory
