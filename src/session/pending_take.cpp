/*
 * Saves and restores the pending-take record as "key=value" lines. writePendingTake writes every
 * field. readPendingTake matches keys rather than line order, skips lines without '=' and unknown
 * keys, and lets a later duplicate key overwrite an earlier one. It needs takeId, startSec and
 * sampleRate, and falls back to 0 for bad optional placement fields.
 */
#include "session/pending_take.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "base/file_io.h"
#include "base/number_text.h"

namespace oxa {

bool isTakeId(std::string_view id) {
    constexpr std::string_view prefix = "take_";
    // Accepts "take_" plus 1 to 16 characters: "take_" alone (5 chars) or "take_" with 17 digits
    // fails here.
    if (id.size() <= prefix.size() || id.size() > prefix.size() + 16 || id.substr(0, prefix.size()) != prefix)
        return false;
    for (const char c : id.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::filesystem::path pendingTakePathFor(const std::filesystem::path& takeFile) {
    std::filesystem::path path = takeFile;
    // Only the extension changes, so "dir/take_1a.wav" gives "dir/take_1a.pending".
    path.replace_extension(".pending");
    return path;
}

void writePendingTake(const std::filesystem::path& path, const PendingTake& take) {
    std::string text = "takeId=" + take.takeId + "\ntrackId=" + take.trackId +
                       "\nstartSec=" + fixedText(take.startSec, 9) +
                       "\nsampleRate=" + std::to_string(take.sampleRate) +
                       "\nroundTripFrames=" + std::to_string(take.roundTripFrames) +
                       "\nloopStartSec=" + fixedText(take.loopStartSec, 9) +
                       "\nloopEndSec=" + fixedText(take.loopEndSec, 9) + "\n";
    if (!replaceFile(path, text)) throw std::runtime_error("Cannot write " + pathToUtf8(path));
}

std::optional<PendingTake> readPendingTake(const std::filesystem::path& path) {
    const auto bytes = readWholeFile(path, 1 << 16); // a record is a few lines
    if (!bytes) return std::nullopt;
    PendingTake take;
    bool hasId = false, hasStart = false, hasRate = false;
    std::istringstream lines(*bytes);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Splits at the first '=', so a value may itself contain '='.
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "takeId") {
            take.takeId = value;
            // An empty takeId clears hasId, so a later empty line for the key undoes an earlier
            // good one.
            hasId = !value.empty();
        } else if (key == "trackId") {
            take.trackId = value;
        } else if (key == "startSec") {
            const auto startSec = parseDouble(value);
            // Unlike the optional fields, an unparsable required value rejects the whole record.
            if (!startSec) return std::nullopt;
            take.startSec = *startSec;
            // NaN or infinity parses but leaves hasStart false, so the record is refused below.
            hasStart = std::isfinite(take.startSec);
        } else if (key == "sampleRate") {
            const auto rate = parseInt(value);
            if (!rate) return std::nullopt;
            take.sampleRate = *rate;
            hasRate = take.sampleRate > 0;
        } else if (key == "roundTripFrames") {
            // Optional placement fields: a bad value places the take as an
            // older record would, rather than losing it.
            const auto frames = parseInt(value);
            // Zero, negative or unparsable values (for example "-5" or "abc") become 0.
            take.roundTripFrames = frames && *frames > 0 ? *frames : 0;
        } else if (key == "loopStartSec" || key == "loopEndSec") {
            const auto sec = parseDouble(value);
            (key == "loopStartSec" ? take.loopStartSec : take.loopEndSec) = sec && std::isfinite(*sec) ? *sec : 0.0;
        }
    }
    if (!hasId || !hasStart || !hasRate) return std::nullopt;
    // A finite negative start is kept but clamped, so -0.25 becomes 0.
    if (take.startSec < 0) take.startSec = 0;
    return take;
}

} // namespace oxa
