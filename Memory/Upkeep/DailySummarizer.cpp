#include "Memory/Upkeep/DailySummarizer.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Distillation/HeuristicDistiller.h"
#include "Memory/Knowledge/TextFragments.h"
#include "VeskKit/Services/Config/AppDirectory.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::size_t kMaxCards = 200;
constexpr std::size_t kDigestSessions = 14;
constexpr std::size_t kDigestCards = 10;
constexpr std::size_t kSessionApps = 3;
constexpr std::size_t kSummaryCharacters = 140;
constexpr double kNotableImportance = 0.5;
constexpr double kSummaryImportance = 0.6;
/// The summary card occurs at noon of its day, counted from the day's start.
constexpr double kOccurrenceOffsetSeconds = 43200;
constexpr std::string_view kTitlePrefix = "Day summary — ";
constexpr std::string_view kLeadSeparator = "\n\n---\n";

std::unique_ptr<icu::TimeZone> zoneNamed(const std::string& name) {
    if (!name.empty()) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
        if (zone && *zone != icu::TimeZone::getUnknown()) return zone;
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

Date dateOf(UDate millis) { return Date::fromUnixSeconds(millis / 1000.0); }
std::int64_t millisOf(UDate millis) { return static_cast<std::int64_t>(std::llround(millis)); }

/// The start of the day holding `date` and the start of the day `shift`
/// calendar days away from it, or nothing when the calendar cannot compute
/// them.
std::optional<std::pair<UDate, UDate>> dayStartAndShifted(Date date, const std::string& timeZone, int shift) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zoneNamed(timeZone).release(), icu::Locale::getRoot(), status);
    calendar.setTime(date.timeIntervalSince1970() * 1000.0, status);
    const int year = calendar.get(UCAL_YEAR, status);
    const int month = calendar.get(UCAL_MONTH, status);
    const int day = calendar.get(UCAL_DATE, status);
    calendar.clear();
    calendar.set(year, month, day);
    const UDate start = calendar.getTime(status);
    calendar.add(UCAL_DATE, shift, status);
    const UDate shifted = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return std::pair{start, shifted};
}

/// The starts of the day before the one holding `now` and of that day.
std::optional<std::pair<UDate, UDate>> yesterdayAndToday(Date now, const std::string& timeZone) {
    auto days = dayStartAndShifted(now, timeZone, -1);
    if (!days) return std::nullopt;
    return std::pair{days->second, days->first};
}

std::string sessionLine(const WorkSession& session) {
    std::string line = "- " + HeuristicDistiller::hhmm(Date::fromUnixMillis(session.startedAt)) + "–" +
                       (session.endedAt ? HeuristicDistiller::hhmm(Date::fromUnixMillis(*session.endedAt)) : "…") +
                       " ";
    if (session.title) {
        line += *session.title;
        if (session.summary) line += " — " + text::prefix(*session.summary, kSummaryCharacters);
        return line;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < session.apps.size() && i < kSessionApps; ++i) {
        names.push_back(AppDirectory::friendlyName(session.apps[i]));
    }
    return line + joined(names, ", ");
}

} // namespace

DailySummarizer::DailySummarizer(std::shared_ptr<MemoryStore> store, std::shared_ptr<const Embedder> embedder,
                                 Composer composer, std::string timeZone)
    : store_(std::move(store)), embedder_(std::move(embedder)), composer_(std::move(composer)),
      timeZone_(std::move(timeZone)) {}

std::optional<DailySummarizer::Report> DailySummarizer::runIfNeeded(Date now) const {
    const auto days = yesterdayAndToday(now, timeZone_);
    if (!days) return std::nullopt;
    const Date dayStart = dateOf(days->first);
    const std::string key = dayKey(dayStart, timeZone_);
    if (store_->setting(std::string(kCheckpointKey)) == key) return std::nullopt;
    const ClosedRange range{millisOf(days->first), millisOf(days->second) - 1};

    std::vector<WorkSession> sessions;
    for (auto& session : store_->sessions(range)) {
        if (session.title || session.summary) sessions.push_back(std::move(session));
    }
    std::vector<Card> cards;
    for (auto& card : store_->cardsInRange(range, std::nullopt, static_cast<int>(kMaxCards))) {
        if (card.type != CardType::dailySummary) cards.push_back(std::move(card));
    }
    std::stable_sort(cards.begin(), cards.end(),
                     [](const Card& a, const Card& b) { return a.importance > b.importance; });
    if (sessions.empty() && cards.empty()) {
        store_->setSetting(std::string(kCheckpointKey), key);
        return Report{key, false};
    }

    const std::string dayDigest = digest(sessions, cards);
    const CloudContentProvenance provenance = sourceProvenance(cards, sessions);
    Card card;
    card.id = UUIDv7::generate(now);
    card.createdAt = now.unixMillis();
    card.occurredAt = dayStart.addingTimeInterval(kOccurrenceOffsetSeconds).unixMillis();
    card.type = CardType::dailySummary;
    card.title = std::string(kTitlePrefix) + readableDay(dayStart, timeZone_);
    card.body = composedBody(dayDigest, provenance);
    card.importance = kSummaryImportance;
    card.source = CardSource::distiller;
    const std::string dayMeta = fmt::format(R"({{"day":"{}"}})", key);
    card.meta = provenance.embedded(dayMeta).value_or(dayMeta);

    std::vector<float> embedding;
    try {
        embedding = embedder_->embed(card.title + "\n" + card.body);
    } catch (const EmbeddingUnavailable&) {
    }
    checkCancellation();
    return Report{key, store_->commitDailySummary(card, embedding, key, cards, sessions)};
}

std::string DailySummarizer::composedBody(const std::string& dayDigest,
                                          const CloudContentProvenance& provenance) const {
    if (!composer_) return dayDigest;
    std::optional<std::string> composed;
    try {
        composed = composer_(dayDigest, provenance);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return dayDigest;
    }
    if (!composed) return dayDigest;
    const std::string lead = text::trimmingWhitespaceAndNewlines(*composed);
    if (lead.empty()) return dayDigest;
    return lead + std::string(kLeadSeparator) + dayDigest;
}

std::string DailySummarizer::digest(const std::vector<WorkSession>& sessions, const std::vector<Card>& cards) {
    std::vector<std::string> lines;
    if (!sessions.empty()) {
        lines.emplace_back("**Sessions**");
        for (std::size_t i = 0; i < sessions.size() && i < kDigestSessions; ++i) {
            lines.push_back(sessionLine(sessions[i]));
        }
    }
    std::vector<const Card*> notable;
    for (const auto& card : cards) {
        if (card.importance >= kNotableImportance) notable.push_back(&card);
    }
    if (!notable.empty()) {
        lines.emplace_back();
        lines.emplace_back("**Worth remembering**");
        for (std::size_t i = 0; i < notable.size() && i < kDigestCards; ++i) {
            lines.push_back("- [" + std::string(toString(notable[i]->type)) + "] " + notable[i]->title);
        }
    }
    return joined(lines, "\n");
}

std::string DailySummarizer::dayKey(Date date, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zoneNamed(timeZone).release(), icu::Locale::getRoot(), status);
    calendar.setTime(date.timeIntervalSince1970() * 1000.0, status);
    int year = calendar.get(UCAL_YEAR, status);
    int month = calendar.get(UCAL_MONTH, status) + 1;
    int day = calendar.get(UCAL_DATE, status);
    if (U_FAILURE(status)) year = month = day = 0;
    return fmt::format("{:04d}-{:02d}-{:02d}", year, month, day);
}

std::optional<ClosedRange> DailySummarizer::dayRange(Date date, const std::string& timeZone) {
    auto days = dayStartAndShifted(date, timeZone, 1);
    if (!days) return std::nullopt;
    return ClosedRange{millisOf(days->first), millisOf(days->second) - 1};
}

std::string DailySummarizer::readableDay(Date date, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString("EEEE d MMMM yyyy"), icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) return {};
    formatter.adoptTimeZone(zoneNamed(timeZone).release());
    icu::UnicodeString out;
    formatter.format(date.timeIntervalSince1970() * 1000.0, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

CloudContentProvenance DailySummarizer::sourceProvenance(const std::vector<Card>& cards,
                                                         const std::vector<WorkSession>& sessions) const {
    CloudContentProvenance running({}, {}, true);
    for (const auto& card : cards) {
        if (auto recorded = CloudContentProvenance::recorded(card.meta)) {
            running = running.merging(*recorded);
        } else if (card.source == CardSource::distiller) {
            try {
                const auto ids = store_->momentIds(card.id);
                const auto moments = store_->moments(ids);
                const std::set<std::string> distinct(ids.begin(), ids.end());
                const bool complete = !ids.empty() && moments.size() == distinct.size();
                running = running.merging(CloudContentProvenance(moments, complete));
            } catch (const std::exception&) {
                running.complete = false;
            }
        } else if (auto hint = CloudContentProvenance::legacyHint(card.meta)) {
            running = running.merging(CloudContentProvenance(hint->bundleIds, hint->urls, true));
        }
    }
    for (const auto& session : sessions) {
        try {
            const auto moments = store_->momentsForSession(session.id, std::numeric_limits<int>::max());
            running = running.merging(moments.empty() ? CloudContentProvenance(session.apps, {}, false)
                                                      : CloudContentProvenance(moments, true));
        } catch (const std::exception&) {
            running.complete = false;
        }
    }
    return running;
}

} // namespace vesk::memory
