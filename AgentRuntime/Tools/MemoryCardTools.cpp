#include "AgentRuntime/Tools/MemoryCardTools.h"

#include "AgentRuntime/Tools/LocaleDateText.h"
#include "AgentRuntime/Tools/MemoryToolInput.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/TaskState.h"
#include "VeskKit/Services/Config/AppDirectory.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>

namespace vesk::agent {

namespace {

std::vector<float> embeddingOrEmpty(const memory::Embedder& embedder, const std::string& text) {
    try {
        return embedder.embed(text);
    } catch (const memory::EmbeddingUnavailable&) {
        return {};
    }
}

kit::Card userCard(std::string id, std::int64_t now, kit::CardType type, std::string title, std::string body,
                   double importance) {
    kit::Card card;
    card.id = std::move(id);
    card.createdAt = now;
    card.occurredAt = now;
    card.type = type;
    card.title = std::move(title);
    card.body = std::move(body);
    card.importance = importance;
    card.pinned = true;
    card.source = kit::CardSource::userExplicit;
    return card;
}

std::string comparisonKey(std::string_view text) {
    return text::folding(text::trimmingWhitespaceAndNewlines(text),
                         text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive,
                         icu::Locale::getDefault().getName());
}

} // namespace

// ---------------------------------------------------------------------------
// get_moments

GetMomentsTool::GetMomentsTool(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const Clock> clock)
    : CatalogueTool("get_moments"), store_(std::move(store)), clock_(std::move(clock)) {}

std::string GetMomentsTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto found = input.find("minutes_back");
    const auto minutes = found == input.end() ? std::nullopt : exactInteger(*found);
    if (!minutes) throw ToolError::badInput("missing 'minutes_back'");

    const std::int64_t window = std::min<std::int64_t>(*minutes, 120);
    const auto since = clock_->now().addingTimeInterval(-static_cast<double>(window) * 60.0);
    auto moments = store_->recentMoments(since.unixMillis(), 40);
    if (moments.empty()) return "No raw moments in that window.";

    std::stable_sort(moments.begin(), moments.end(), [](const auto& a, const auto& b) { return a.ts < b.ts; });
    std::string out;
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const auto& moment = moments[i];
        if (i > 0) out += "\n---\n";
        out += "[";
        out += LocaleDateText::shortTime(Date::fromUnixMillis(moment.ts));
        out += " ";
        out += moment.appBundleId ? kit::AppDirectory::friendlyName(*moment.appBundleId) : std::string("Unknown app");
        out += " \u00AB";
        out += moment.windowTitle.value_or("");
        out += "\u00BB]\n";
        out += text::prefix(moment.text.value_or(""), 400);
    }
    return out;
}

// ---------------------------------------------------------------------------
// save_memory

SaveMemoryTool::SaveMemoryTool(std::shared_ptr<memory::MemoryStore> store,
                               std::shared_ptr<const memory::Embedder> embedder, std::shared_ptr<const Clock> clock)
    : CatalogueTool("save_memory"), store_(std::move(store)), embedder_(std::move(embedder)), clock_(std::move(clock)) {}

std::string SaveMemoryTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    return save(inputJSON).output;
}

ToolExecutionReceipt SaveMemoryTool::executeWithReceipt(std::string_view inputJSON,
                                                        const std::optional<UserGestureToken>&) const {
    return save(inputJSON);
}

ToolExecutionReceipt SaveMemoryTool::save(std::string_view inputJSON) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto title = stringMember(input, "title");
    const auto body = stringMember(input, "body");
    if (!title || !body) throw ToolError::badInput("missing 'title'/'body'");

    auto type = kit::CardType::fact;
    if (const auto raw = stringMember(input, "type")) {
        if (const auto parsed = kit::cardTypeFromString(*raw); parsed && *parsed != kit::CardType::task) type = *parsed;
    }
    const auto title80 = text::prefix(*title, 80);
    if (store_->exactActiveCard(title80, *body)) return ToolExecutionReceipt("Already in memory \u2713");

    const auto now = clock_->now();
    auto card = userCard(UUIDv7::generate(now), now.unixMillis(), type, title80, *body, 0.8);
    const auto embedding = embeddingOrEmpty(*embedder_, *title + "\n" + *body);
    checkCancellation();
    store_->insertCardAtomically(card, {}, {}, embedding);

    ToolExecutionReceipt receipt("Saved \u2713");
    receipt.committedEffect = ToolMutationEffect::memorySaved();
    receipt.sourceCardIds = {card.id};
    return receipt;
}

// ---------------------------------------------------------------------------
// create_task

CreateTaskTool::CreateTaskTool(std::shared_ptr<memory::MemoryStore> store,
                               std::shared_ptr<const memory::Embedder> embedder, std::shared_ptr<const Clock> clock)
    : CatalogueTool("create_task"), store_(std::move(store)), embedder_(std::move(embedder)), clock_(std::move(clock)) {}

std::string CreateTaskTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto title = stringMember(input, "title");
    if (!title) throw ToolError::badInput("missing 'title'");

    const auto now = clock_->now();
    const auto title80 = text::prefix(*title, 80);
    // A title of connective words, punctuation or spaces can never be claimed.
    if (kit::TaskTitleKey::normalize(title80).empty()) {
        throw ToolError::badInput("Provide a task title with letters or digits.");
    }
    const auto body = stringMember(input, "detail").value_or(*title);

    auto card = userCard(UUIDv7::generate(now), now.unixMillis(), kit::CardType::task, title80, body, 0.7);
    card.meta = kit::TaskState::openDefault().encodedMetadata();
    const auto embedding = embeddingOrEmpty(*embedder_, title80 + "\n" + body);
    checkCancellation();

    // Claim and insert in one transaction: a claim is never visible without
    // its card, so a concurrent call with the same title sees an open task.
    if (!store_->insertOpenTaskCard(card, embedding, card.createdAt)) return "That task is already open.";
    return "Task created \u2713 (id:" + card.id + ")";
}

// ---------------------------------------------------------------------------
// update_profile

UpdateProfileTool::UpdateProfileTool(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const Clock> clock)
    : CatalogueTool("update_profile"), store_(std::move(store)), clock_(std::move(clock)) {}

std::string UpdateProfileTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    return update(inputJSON).output;
}

ToolExecutionReceipt UpdateProfileTool::executeWithReceipt(std::string_view inputJSON,
                                                           const std::optional<UserGestureToken>&) const {
    return update(inputJSON);
}

std::set<std::string> UpdateProfileTool::tokens(std::string_view text) {
    const auto lower = text::lowercased(text);
    std::set<std::string> out;
    std::string word;
    const auto flush = [&] {
        if (text::characterCount(word) > 2) out.insert(word);
        word.clear();
    };
    for (std::size_t offset = 0; offset < lower.size();) {
        const auto decoded = text::decodeScalar(lower, offset);
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(decoded.scalar));
        if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) {
            word.append(lower, offset, decoded.length);
        } else {
            flush();
        }
        offset += std::max<std::size_t>(decoded.length, 1);
    }
    flush();
    return out;
}

ToolExecutionReceipt UpdateProfileTool::update(std::string_view inputJSON) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto rawCategory = stringMember(input, "category");
    const auto category = rawCategory ? kit::profileCategoryFromString(*rawCategory) : std::nullopt;
    const auto fact = stringMember(input, "fact");
    if (!category || !fact) throw ToolError::badInput("missing/invalid 'category' or 'fact'");

    const auto nowDate = clock_->now();
    const auto now = nowDate.unixMillis();
    const auto active = store_->activeProfileFacts(now);

    const auto key = comparisonKey(*fact);
    for (const auto& existing : active) {
        if (existing.category == *category && comparisonKey(existing.fact) == key) {
            return ToolExecutionReceipt("Profile already up to date \u2713");
        }
    }

    const auto refTokens = tokens(stringMember(input, "replaces").value_or(*fact));
    std::vector<std::string> retired;
    for (const auto& existing : active) {
        if (existing.category != *category) continue;
        const auto factTokens = tokens(existing.fact);
        if (refTokens.empty() || factTokens.empty()) continue;
        std::size_t shared = 0;
        for (const auto& token : refTokens) shared += factTokens.count(token);
        const double smaller = static_cast<double>(std::min(refTokens.size(), factTokens.size()));
        if (static_cast<double>(shared) / smaller >= 0.5) retired.push_back(existing.id);
    }

    kit::ProfileFact newFact;
    newFact.id = UUIDv7::generate(nowDate);
    newFact.category = *category;
    newFact.fact = text::prefix(*fact, 200);
    newFact.weight = 0.75;
    newFact.validFrom = now;
    newFact.updatedAt = now;
    newFact.userEdited = true;
    newFact.lastConfirmedAt = now;
    newFact.evidenceCount = 1;
    newFact.origin = kit::ProfileFactOrigin::userStated;
    newFact.needsRederivation = false;
    store_->applyProfileFact(newFact, retired, now);

    std::string output = "Profile updated \u2713 (visible in What Pell remembers)";
    if (!retired.empty()) {
        output = "Profile updated \u2713 (replaced " + std::to_string(retired.size()) + " outdated fact" +
                 (retired.size() == 1 ? "" : "s") + "; visible in What Pell remembers)";
    }
    ToolExecutionReceipt receipt(std::move(output));
    receipt.committedEffect = ToolMutationEffect::profileUpdated();
    receipt.retiredProfileFactIDs = std::move(retired);
    return receipt;
}

} // namespace vesk::agent
