#include "Memory/SQLite/DatabaseWriter.h"

#include <algorithm>
#include <cctype>

namespace vesk::memory {

namespace {

std::string lowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

DatabaseObservation::DatabaseObservation(std::weak_ptr<ObserverRegistry> registry, std::uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

DatabaseObservation::DatabaseObservation(DatabaseObservation&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

DatabaseObservation& DatabaseObservation::operator=(DatabaseObservation&& other) noexcept {
    if (this != &other) {
        cancel();
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

DatabaseObservation::~DatabaseObservation() { cancel(); }

void DatabaseObservation::cancel() noexcept {
    if (id_ == 0) return;
    if (auto registry = registry_.lock()) registry->remove(id_);
    id_ = 0;
    registry_.reset();
}

DatabaseObservation ObserverRegistry::add(std::vector<std::string> tables, Callback callback) {
    std::set<std::string> names;
    for (auto& table : tables) names.insert(lowercased(std::move(table)));
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextID_++;
    entries_.push_back({id, std::move(names), std::make_shared<Callback>(std::move(callback))});
    return DatabaseObservation(weak_from_this(), id);
}

void ObserverRegistry::remove(std::uint64_t id) noexcept {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.id == id; });
}

void ObserverRegistry::notify(const std::set<std::string>& changedTables) {
    if (changedTables.empty()) return;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Callback>>> due;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            const bool touched = std::any_of(changedTables.begin(), changedTables.end(),
                                             [&](const std::string& t) { return entry.tables.contains(t); });
            if (touched) due.emplace_back(entry.id, entry.callback);
        }
    }
    for (const auto& entry : due) {
        const auto& id = entry.first;
        const auto& callback = entry.second;
        // Skip an observer cancelled by an earlier callback of this round.
        bool live = false;
        {
            std::lock_guard lock(mutex_);
            live = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
        }
        if (!live) continue;
        try {
            (*callback)(changedTables);
        } catch (...) {
            // The write has committed; an observer's failure is the
            // observer's to report, never the writer's caller's.
        }
    }
}

} // namespace vesk::memory
