#include "Platform/Diagnostics/DiagnosticPayloads.h"

#include <algorithm>
#include <cstdio>
#include <sys/utsname.h>

namespace vesk::platform {

namespace {

using Subscribers = std::vector<std::pair<const void*, DiagnosticPayloadSource::Subscriber>>;

/// Adds unless the token is there; true when added.
bool addOnce(Subscribers& subscribers, const void* token, DiagnosticPayloadSource::Subscriber subscriber) {
    const auto found = std::find_if(subscribers.begin(), subscribers.end(),
                                    [&](const auto& entry) { return entry.first == token; });
    if (found != subscribers.end()) return false;
    subscribers.emplace_back(token, std::move(subscriber));
    return true;
}

void removeToken(Subscribers& subscribers, const void* token) {
    std::erase_if(subscribers, [&](const auto& entry) { return entry.first == token; });
}

} // namespace

const std::shared_ptr<LinuxDiagnosticPayloadSource>& LinuxDiagnosticPayloadSource::shared() {
    static const std::shared_ptr<LinuxDiagnosticPayloadSource> instance =
        std::make_shared<LinuxDiagnosticPayloadSource>();
    return instance;
}

void LinuxDiagnosticPayloadSource::add(const void* token, Subscriber subscriber) {
    std::lock_guard guard(lock_);
    addOnce(subscribers_, token, std::move(subscriber));
}

void LinuxDiagnosticPayloadSource::remove(const void* token) {
    std::lock_guard guard(lock_);
    removeToken(subscribers_, token);
}

OperatingSystemVersion LinuxDiagnosticPayloadSource::systemVersion() const {
    utsname name{};
    if (::uname(&name) != 0) return {};
    long long major = 0;
    long long minor = 0;
    long long patch = 0;
    std::sscanf(name.release, "%lld.%lld.%lld", &major, &minor, &patch);
    return {major, minor, patch};
}

void FakeDiagnosticPayloadSource::add(const void* token, Subscriber subscriber) {
    std::lock_guard guard(lock_);
    if (addOnce(subscribers_, token, std::move(subscriber))) ++subscriptions_;
}

void FakeDiagnosticPayloadSource::remove(const void* token) {
    std::lock_guard guard(lock_);
    removeToken(subscribers_, token);
}

void FakeDiagnosticPayloadSource::deliver(const std::vector<DiagnosticPayload>& payloads) const {
    Subscribers subscribers;
    {
        std::lock_guard guard(lock_);
        subscribers = subscribers_;
    }
    for (const auto& [token, subscriber] : subscribers) subscriber(payloads);
}

std::size_t FakeDiagnosticPayloadSource::subscriberCount() const {
    std::lock_guard guard(lock_);
    return subscribers_.size();
}

std::size_t FakeDiagnosticPayloadSource::subscriptions() const {
    std::lock_guard guard(lock_);
    return subscriptions_;
}

} // namespace vesk::platform
