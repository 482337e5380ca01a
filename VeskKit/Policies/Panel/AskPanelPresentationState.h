#pragma once

#include <array>
#include <cstdint>

namespace vesk::kit {

/// Remembers whether the user dismissed the Ask panel, so the app does not
/// push it back unasked, and decides which keys the panel may claim. Only
/// `open` undoes a dismissal. A plain value the overlay coordinator owns.
class AskPanelPresentationState {
public:
    enum class Event { open, closeButton, escape, automaticPresentation };

    static constexpr std::array<Event, 4> allEvents{Event::open, Event::closeButton, Event::escape,
                                                    Event::automaticPresentation};

    /// The virtual key code of Escape.
    static constexpr std::uint16_t escapeKeyCode = 53;

    AskPanelPresentationState() = default;

    bool isDismissedByUser() const noexcept { return isDismissedByUser_; }

    /// Whether the panel should be shown now: `open` clears the dismissal and
    /// answers true; `closeButton` and `escape` dismiss and answer false;
    /// `automaticPresentation` changes nothing and answers true unless the
    /// user dismissed the panel.
    bool handle(Event event) noexcept;

    static constexpr bool isEscape(std::uint16_t keyCode) noexcept { return keyCode == escapeKeyCode; }

    /// Whether the panel may handle a key as one of its shortcuts: it is
    /// visible, the event belongs to its window and the user has not
    /// dismissed it.
    bool acceptsPanelShortcut(bool panelIsVisible, bool eventTargetsPanel) const noexcept {
        return panelIsVisible && eventTargetsPanel && !isDismissedByUser_;
    }

    bool operator==(const AskPanelPresentationState&) const = default;

private:
    bool isDismissedByUser_ = false;
};

} // namespace vesk::kit
