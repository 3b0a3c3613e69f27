#pragma once
// Which of the session's status texts the window still shows. An action's
// plain text ("Split clip", "Playing") goes after kStatusHoldMs, or at once
// when the next action leaves the session's text as it was; a warning
// ("could not be saved", the device stopped, a limit reached) stays until
// the next action. The first text the window sees (the start-up hint or
// "Opened …") is no action's text and stays too. The session's text itself
// stays as the session's record; only the window stops showing it.

#include <chrono>
#include <string>
#include <string_view>

namespace oxa {

inline constexpr int kStatusHoldMs = 4000;

// True for a text that warns of something the user must not miss.
bool isLastingStatus(std::string_view text);

class StatusFade {
public:
    using Clock = std::chrono::steady_clock;

    // The status text to show for the session's `message` at `now`; `busy`
    // (recording, or a task running) keeps it.
    std::string visible(const std::string& message, bool busy, Clock::time_point now);
    // An action has run and the session's text is `message` after it. An
    // action that says what it did (`setText`) shows its text afresh, even
    // the same words as before; otherwise an old text it left in place
    // goes, a warning included.
    void actionDone(const std::string& message, bool setText, Clock::time_point now);

private:
    std::string seen_;
    Clock::time_point seenAt_{};
    bool first_ = true;
    bool lasting_ = false;
    bool hidden_ = false;
};

} // namespace oxa
