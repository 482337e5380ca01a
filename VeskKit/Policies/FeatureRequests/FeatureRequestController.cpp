#include "VeskKit/Policies/FeatureRequests/FeatureRequestController.h"

#include "Base/Concurrency/Task.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Unicode.h"
#include "VeskKit/Services/Diagnostics/VeskLog.h"
#include "VeskKit/Services/Hosted/FeatureRequestClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace vesk::kit {

namespace {

using Archive = FeatureRequestController::Archive;
using Card = FeatureRequestController::Card;

} // namespace

// ---- Archive ------------------------------------------------------------------

std::string Archive::encoded() const {
    nlohmann::json issuedJSON = nlohmann::json::array();
    for (const auto& request : issued) {
        issuedJSON.push_back({{"id", request.id.uuidString()},
                              {"issuedAt", request.issuedAt.timeIntervalSinceReferenceDate()}});
    }
    nlohmann::json j = {{"history", history}, {"issued", std::move(issuedJSON)}};
    return json::write(j, json::WriteOptions::canonical());
}

Archive Archive::decoded(std::string_view text) {
    const auto j = json::parse(text);
    json::expectObject(j);
    Archive archive;
    archive.history = json::requireKey(j, "history").get<FeatureRequestPromptHistory>();
    const auto& issued = json::requireKey(j, "issued");
    json::expectArray(issued);
    for (const auto& item : issued) {
        json::expectObject(item);
        const auto id = UUID::fromString(json::requireString(item, "id"));
        if (!id) throw json::JsonError(json::JsonError::Case::dataCorrupted, "id is not a UUID");
        archive.issued.push_back({*id, Date::fromReferenceSeconds(json::requireDouble(item, "issuedAt"))});
    }
    return archive;
}

FeatureRequestController::Service FeatureRequestController::Service::over(const FeatureRequestClient& client) {
    return Service{
        .submit = [&client](const UUID& id, std::string_view key, std::string_view title) {
            client.submit(id, key, title);
        },
        .deleteOwnRequests = [&client](const std::vector<UUID>& ids) { client.deleteOwnRequests(ids); },
    };
}

// ---- Controller ---------------------------------------------------------------

FeatureRequestController::FeatureRequestController(Settings settings, Service service,
                                                   std::shared_ptr<const Clock> clock)
    : settings_(std::move(settings)), service_(std::move(service)), clock_(std::move(clock)) {
    work_.submit([this] { load(); });
}

FeatureRequestController::~FeatureRequestController() { waitUntilIdle(); }

void FeatureRequestController::waitUntilIdle() {
    std::shared_future<void> upload;
    {
        std::lock_guard guard(lock_);
        upload = upload_;
    }
    if (upload.valid()) upload.wait();
    work_.submitAndWait([] {});
}

std::optional<Card> FeatureRequestController::card() const {
    std::lock_guard guard(lock_);
    return card_;
}

void FeatureRequestController::setOnChange(std::function<void()> onChange) {
    std::lock_guard guard(lock_);
    onChange_ = std::move(onChange);
}

bool FeatureRequestController::acceptsSuggestions() const {
    std::lock_guard guard(lock_);
    return acceptsSuggestions_;
}

void FeatureRequestController::setAcceptsSuggestions(bool accepts) {
    std::lock_guard guard(lock_);
    acceptsSuggestions_ = accepts;
}

bool FeatureRequestController::recoveryFailed() const {
    std::lock_guard guard(lock_);
    return recoveryFailed_;
}

Archive FeatureRequestController::archive() const {
    std::lock_guard guard(lock_);
    return archive_;
}

void FeatureRequestController::load() {
    std::optional<std::string> stored;
    try {
        stored = settings_.read(kSettingKey);
    } catch (...) {
        std::lock_guard guard(lock_);
        recoveryFailed_ = true;
        return;
    }
    if (!stored) return;
    try {
        Archive archive = Archive::decoded(*stored);
        if (archive.issued.size() > kMaximumIssued ||
            archive.history.entries.size() > FeatureRequestPromptHistory::maximumEntries) {
            throw std::length_error("archive over its bounds");
        }
        std::lock_guard guard(lock_);
        archive_ = std::move(archive);
    } catch (...) {
        std::lock_guard guard(lock_);
        recoveryFailed_ = true;
    }
}

void FeatureRequestController::persist(const Archive& archive) {
    const std::string text = archive.encoded();
    if (!text::isValidUTF8(text)) throw FeatureRequestClient::ClientError::invalidRequest();
    settings_.write(kSettingKey, text);
    std::lock_guard guard(lock_);
    archive_ = archive;
}

void FeatureRequestController::setCard(std::optional<Card> card) {
    std::function<void()> onChange;
    {
        std::lock_guard guard(lock_);
        card_ = std::move(card);
        onChange = onChange_;
    }
    if (onChange) onChange();
}

void FeatureRequestController::updateCard(const UUID& id, Card::State state, std::string_view message) {
    std::function<void()> onChange;
    {
        std::lock_guard guard(lock_);
        if (!card_ || card_->id != id) return;
        card_->state = state;
        card_->failureMessage = std::string(message);
        onChange = onChange_;
    }
    if (onChange) onChange();
}

void FeatureRequestController::enqueue(std::function<void()> operation) {
    std::shared_future<void> upload;
    {
        std::lock_guard guard(lock_);
        upload = upload_;
    }
    work_.submit([upload, operation = std::move(operation)] {
        if (upload.valid()) upload.wait();
        operation();
    });
}

void FeatureRequestController::offer(const FeatureRequestCandidate& candidate, const UUID& turnID,
                                     std::function<bool()> isCurrent) {
    UUID generation;
    {
        std::lock_guard guard(lock_);
        if (!acceptsSuggestions_) return;
        generation = presentationGeneration_;
    }
    if (FeatureRequestPolicy::validated(candidate.featureKey, candidate.title) != candidate) return;
    enqueue([this, candidate, turnID, generation, isCurrent = std::move(isCurrent)] {
        auto stillWanted = [&] {
            std::lock_guard guard(lock_);
            return acceptsSuggestions_ && presentationGeneration_ == generation;
        };
        Archive copy;
        {
            std::lock_guard guard(lock_);
            if (!acceptsSuggestions_ || recoveryFailed_ || presentationGeneration_ != generation || card_) return;
            copy = archive_;
        }
        if (!isCurrent()) return;
        const Date now = clock_->now();
        if (!copy.history.canPresent(candidate.featureKey, turnID, now)) return;
        copy.history.recordShown(candidate.featureKey, turnID, now);
        try {
            persist(copy);
        } catch (...) {
            return;
        }
        if (!stillWanted() || !isCurrent()) return;
        setCard(Card{UUID::random(), candidate, Card::State::ready, {}});
    });
}

void FeatureRequestController::submit() {
    Card card;
    {
        std::lock_guard guard(lock_);
        if (!acceptsSuggestions_ || recoveryFailed_ || upload_.valid() || !card_) return;
        if (card_->state != Card::State::ready && card_->state != Card::State::failed) return;
        card = *card_;
    }
    updateCard(card.id, Card::State::sending);
    // Waits for the load and for every operation queued before this send.
    auto queued = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = queued->get_future().share();
    work_.submit([queued] { queued->set_value(); });
    CancellationSource cancel;
    auto done = std::make_shared<std::promise<void>>();
    {
        std::lock_guard guard(lock_);
        upload_ = done->get_future().share();
        uploadCancel_ = cancel;
    }
    spawnWithParent(cancel.token(), [this, card, ready, done] {
        ready.wait();
        send(card);
        {
            std::lock_guard guard(lock_);
            upload_ = {};
            uploadCancel_.reset();
        }
        done->set_value();
    }).detach();
}

void FeatureRequestController::send(Card card) {
    try {
        checkCancellation();
        {
            std::lock_guard guard(lock_);
            if (!acceptsSuggestions_) throw CancellationError();
        }
        const Archive current = archive();
        const bool issued = std::any_of(current.issued.begin(), current.issued.end(),
                                        [&](const Archive::IssuedRequest& r) { return r.id == card.id; });
        if (!issued) {
            Archive copy = current;
            const Date now = clock_->now();
            std::erase_if(copy.issued, [&](const Archive::IssuedRequest& r) {
                return now.timeIntervalSinceReferenceDate() - r.issuedAt.timeIntervalSinceReferenceDate() >
                       kIssuedLifetime;
            });
            if (copy.issued.size() >= kMaximumIssued) throw FeatureRequestClient::ClientError::invalidRequest();
            copy.issued.push_back({card.id, now});
            persist(copy);
        }
        service_.submit(card.id, card.candidate.featureKey, card.candidate.title);
        Archive sent = archive();
        sent.history.recordSent(card.candidate.featureKey, clock_->now());
        try {
            persist(sent);
        } catch (...) {
            std::lock_guard guard(lock_);
            archive_ = sent;
        }
        updateCard(card.id, Card::State::sent);
    } catch (...) {
        const bool cancelled = isCancellationError(std::current_exception());
        updateCard(card.id, Card::State::failed, cancelled ? kRetryMessage : kFailureMessage);
    }
}

void FeatureRequestController::dismiss() {
    std::optional<Card> card = this->card();
    if (!card) return;
    clearPresentation();
    if (card->state == Card::State::sent) return;
    const std::string key = card->candidate.featureKey;
    enqueue([this, key] {
        Archive copy = archive();
        copy.history.recordDismissed(key, clock_->now());
        try {
            persist(copy);
        } catch (...) {
            std::lock_guard guard(lock_);
            archive_ = copy;
        }
    });
}

void FeatureRequestController::clearPresentation() {
    {
        std::lock_guard guard(lock_);
        presentationGeneration_ = UUID::random();
    }
    setCard(std::nullopt);
}

void FeatureRequestController::stopAndWait() {
    {
        std::lock_guard guard(lock_);
        acceptsSuggestions_ = false;
    }
    clearPresentation();
    {
        std::lock_guard guard(lock_);
        if (uploadCancel_) uploadCancel_->cancel();
    }
    waitUntilIdle();
}

void FeatureRequestController::prepareForErasure() {
    stopAndWait();
    auto reopen = [this] {
        std::lock_guard guard(lock_);
        acceptsSuggestions_ = true;
    };
    Archive current;
    {
        std::lock_guard guard(lock_);
        if (recoveryFailed_) {
            acceptsSuggestions_ = true;
            throw FeatureRequestClient::ClientError::malformedResponse();
        }
        current = archive_;
    }
    try {
        if (!current.issued.empty()) {
            std::vector<UUID> ids;
            for (const auto& request : current.issued) ids.push_back(request.id);
            service_.deleteOwnRequests(ids);
        }
        persist(Archive{});
    } catch (...) {
        reopen();
        throw;
    }
}

bool FeatureRequestController::discardDamagedArchive() {
    waitUntilIdle();
    {
        std::lock_guard guard(lock_);
        if (!recoveryFailed_) return false;
    }
    VeskLog::core().notice("[feature-requests] discarding the unreadable stored archive before erasure");
    persist(Archive{});
    std::lock_guard guard(lock_);
    recoveryFailed_ = false;
    return true;
}

void FeatureRequestController::beginAccountDeletion() { stopAndWait(); }

void FeatureRequestController::accountDeletionConfirmed() {
    Archive empty;
    {
        std::lock_guard guard(lock_);
        archive_ = empty;
        recoveryFailed_ = false;
    }
    bool written = true;
    try {
        persist(empty);
    } catch (...) {
        written = false;
    }
    std::lock_guard guard(lock_);
    if (!written) recoveryFailed_ = true;
    acceptsSuggestions_ = true;
}

} // namespace vesk::kit
