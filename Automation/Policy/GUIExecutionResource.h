#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vesk::automation {

/// The single process-wide lease on synthetic input to other apps. At most
/// one owner (an identifier, in practice a UUID string) drives the screen. An
/// owner takes a permit (the revision at that moment) before a stretch of
/// work and checks it while the work runs; taking the lease from free and
/// every renewal advance the revision, so earlier permits go stale.
///
/// Every operation is atomic under one lock held only for its own run; none
/// waits for anything else or calls out. There is no way to take the lease
/// from another owner and no time-out. Safe to call from any thread.
class GUIExecutionResource {
public:
    GUIExecutionResource() = default;
    GUIExecutionResource(const GUIExecutionResource&) = delete;
    GUIExecutionResource& operator=(const GUIExecutionResource&) = delete;

    /// Free: `owner` takes it and the revision advances (true). Already
    /// owned by `owner`: true, nothing changes. Owned by another: false.
    bool acquire(const std::string& owner);
    /// Whether `owner` holds the lease.
    bool owns(const std::string& owner) const;
    /// Whether `owner` holds the lease and the revision still equals `permit`.
    bool owns(const std::string& owner, std::uint64_t permit) const;
    /// Frees the lease when `owner` holds it; the revision stays.
    void release(const std::string& owner);
    /// The current revision when `owner` holds the lease.
    std::optional<std::uint64_t> permit(const std::string& owner) const;
    /// Advances the revision when `owner` holds the lease, staling every
    /// permit taken before.
    void renew(const std::string& owner);

protected:
    /// Starts from a given revision; the wrap-around past 2^64 - 1 to 0 is
    /// otherwise out of reach.
    explicit GUIExecutionResource(std::uint64_t revision) : revision_(revision) {}

private:
    mutable std::mutex lock_;
    std::optional<std::string> owner_;
    /// Grows by one at a time and wraps from 2^64 - 1 to 0.
    std::uint64_t revision_ = 0;
};

} // namespace vesk::automation
