#pragma once

#include "Base/Time/Date.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace vesk::perception {

/// A handle on one live accessibility element, as the platform's
/// accessibility layer hands it out: the owning process and that layer's own
/// token for the element. Two handles are equal when they name the same
/// element of the same process.
struct AccessibilityElementHandle {
    std::int32_t processIdentifier = 0;
    std::uint64_t token = 0;

    bool operator==(const AccessibilityElementHandle&) const = default;
};

/// A live binding to an accessibility element, its window and its process
/// instance: made once, never changed, never written to JSON, and shared by
/// every copy of the element, request or receipt that holds it. Only the
/// process that observed the element has one.
class ObservedElementBinding {
public:
    /// `processIdentifier` is the element's process as the accessibility layer
    /// reports it (0 when it could not be read); `processLaunchDate` the
    /// launch date of the running application with that identifier when the
    /// binding was made.
    ObservedElementBinding(AccessibilityElementHandle element, std::optional<AccessibilityElementHandle> window,
                           std::int32_t processIdentifier, std::optional<Date> processLaunchDate)
        : element_(element),
          window_(window),
          processIdentifier_(processIdentifier),
          processLaunchDate_(processLaunchDate) {}

    const AccessibilityElementHandle& element() const noexcept { return element_; }
    const std::optional<AccessibilityElementHandle>& window() const noexcept { return window_; }
    std::int32_t processIdentifier() const noexcept { return processIdentifier_; }
    const std::optional<Date>& processLaunchDate() const noexcept { return processLaunchDate_; }

    /// Same process identifier, both launch dates absent or equal, the same
    /// element, and both windows absent or the same window. A binding made
    /// before its process quit therefore differs from one made to a later
    /// process that reuses the identifier.
    bool operator==(const ObservedElementBinding&) const = default;

private:
    AccessibilityElementHandle element_;
    std::optional<AccessibilityElementHandle> window_;
    std::int32_t processIdentifier_;
    std::optional<Date> processLaunchDate_;
};

/// The shared, optional reference that records hold. Copies share the one
/// binding; two references are equal when both are empty or both bindings are
/// equal (not when they merely point at the same object).
class ObservedElementBindingRef {
public:
    ObservedElementBindingRef() = default;
    ObservedElementBindingRef(std::nullptr_t) {} // NOLINT: an empty reference
    ObservedElementBindingRef(std::shared_ptr<const ObservedElementBinding> binding) // NOLINT
        : binding_(std::move(binding)) {}

    static ObservedElementBindingRef make(AccessibilityElementHandle element,
                                          std::optional<AccessibilityElementHandle> window,
                                          std::int32_t processIdentifier, std::optional<Date> processLaunchDate) {
        return std::make_shared<const ObservedElementBinding>(element, window, processIdentifier, processLaunchDate);
    }

    explicit operator bool() const noexcept { return binding_ != nullptr; }
    const ObservedElementBinding& operator*() const noexcept { return *binding_; }
    const ObservedElementBinding* operator->() const noexcept { return binding_.get(); }
    const std::shared_ptr<const ObservedElementBinding>& shared() const noexcept { return binding_; }

    bool operator==(const ObservedElementBindingRef& other) const {
        if (!binding_ || !other.binding_) return !binding_ && !other.binding_;
        return *binding_ == *other.binding_;
    }

private:
    std::shared_ptr<const ObservedElementBinding> binding_;
};

} // namespace vesk::perception
