/*
 * Decides whether the window still shows the session's status text. visible remembers the last
 * text it saw and when it saw it, and treats any change of text as a new message. actionDone is
 * told after each action: it either restarts the hold for a text the action set, or hides an
 * unchanged text the action left behind. isLastingStatus marks warnings by substring so that they
 * stay.
 */
#include "app/status_fade.h"

#include <array>

namespace oxa {

bool isLastingStatus(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kWarnings = {
        "could not", "Could not", "stopped", "failed", "at most", "cancelled"};
    // The match is a case-sensitive substring test, which is why both "could not" and "Could not"
    // are listed.
    for (const std::string_view w : kWarnings)
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

std::string StatusFade::visible(const std::string& message, bool busy, Clock::time_point now) {
    // The very first text is always lasting, whatever it says.
    if (first_ || message != seen_) {
        lasting_ = first_ || isLastingStatus(message);
        first_ = false;
        seen_ = message;
        seenAt_ = now;
        hidden_ = false;
    }
    if (hidden_) return {};
    if (lasting_ || busy) {
        seenAt_ = now; // the hold counts from when it stops being kept
        return message;
    }
    // A text first seen at t shows until t + 4000 ms, then gives way to an empty string.
    return now - seenAt_ < std::chrono::milliseconds(kStatusHoldMs) ? message : std::string();
}

void StatusFade::actionDone(const std::string& message, bool setText, Clock::time_point now) {
    if (setText) {
        first_ = false;
        seen_ = message;
        seenAt_ = now;
        lasting_ = isLastingStatus(message);
        hidden_ = false;
    } else if (!first_ && message == seen_) {
        hidden_ = true;
    }
}

} // namespace oxa
