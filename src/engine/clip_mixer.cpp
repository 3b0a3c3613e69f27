/*
 * Turns a clip's second-based times into frames against its decoded source (placeClip), splits
 * overlapping clips so that only the parts no later clip covers remain (coverOverlaps), and adds
 * one such piece into a stereo block (mixPlacedClip). Every piece coverOverlaps returns is a copy
 * of its clip that differs only in shownFrom/shownEnd, and mixPlacedClip intersects that span with
 * the block and the clip's own length. Pieces come out newest clip first; the order does not
 * matter for mixing, since each piece only adds into the block.
 */
#include "engine/clip_mixer.h"

#include <algorithm>
#include <cmath>

namespace oxa {

namespace {

// Seconds × rate truncated toward zero, kept in a range where sums cannot
// overflow (NaN gives 0).
std::int64_t framesOf(double seconds, double sampleRate) {
    const double frames = seconds * sampleRate;
    if (std::isnan(frames)) return 0;
    // 4e15 frames is far below the int64 limit of about 9.2e18, so a start plus a length, both
    // clamped, cannot overflow; the clamp also maps ±infinity to the limits.
    constexpr double kLimit = 4.0e15;
    return static_cast<std::int64_t>(std::clamp(frames, -kLimit, kLimit));
}

} // namespace

std::optional<PlacedClip> placeClip(const Clip& clip, const AudioBuffer& source, double sampleRate) {
    if (source.channels <= 0) return std::nullopt;
    PlacedClip placed;
    placed.samples = source.samples.data();
    placed.channels = source.channels;
    // Trust only the samples that are really there.
    placed.sourceFrames = std::min<std::int64_t>(std::max(source.frames, 0),
                                                 static_cast<std::int64_t>(source.samples.size()) / source.channels);
    placed.startFrame = framesOf(clip.timelineStartSec, sampleRate);
    placed.lengthFrames = std::max<std::int64_t>(0, framesOf(clip.lengthSec, sampleRate));
    // Fade lengths are not clamped: a zero or negative fade here makes mixPlacedClip apply no
    // fade, and it never divides by zero.
    placed.fadeInFrames = framesOf(clip.fadeInSec, sampleRate);
    placed.fadeOutFrames = framesOf(clip.fadeOutSec, sampleRate);
    // Kept fractional rather than truncated, so a sub-frame offset makes mixPlacedClip interpolate
    // between source frames.
    placed.sourceOffsetFrames = clip.sourceOffsetSec * sampleRate;
    // Decibels to linear amplitude: −6 dB gives 10^−0.3 ≈ 0.501.
    placed.gain = std::pow(10.0f, 0.05f * clip.gainDb);
    return placed;
}

std::vector<PlacedClip> coverOverlaps(const std::vector<PlacedClip>& inOrder) {
    // From the newest clip back, with the timeline spans covered so far
    // (sorted, merged): each clip keeps the gaps between them.
    std::vector<std::pair<std::int64_t, std::int64_t>> covered;
    std::vector<PlacedClip> pieces;
    // Newest clip first, so `covered` holds exactly the spans of the clips that lie above the
    // current one.
    for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it) {
        const std::int64_t from = it->startFrame;
        const std::int64_t end = it->startFrame + it->lengthFrames;
        // A zero-length clip gives no pieces and covers nothing.
        if (end <= from) continue;
        std::int64_t cursor = from;
        // `covered` stays sorted and disjoint, so spans ending at or before the cursor are skipped
        // and the first span starting at or after the clip's end stops the scan. With covered
        // {[10,20), [30,40)} a clip [0,50) yields [0,10), [20,30) and then [40,50) after the loop.
        for (const auto& [coveredFrom, coveredEnd] : covered) {
            if (coveredEnd <= cursor) continue;
            if (coveredFrom >= end) break;
            if (coveredFrom > cursor) {
                PlacedClip piece = *it;
                piece.shownFrom = cursor;
                piece.shownEnd = coveredFrom;
                pieces.push_back(piece);
            }
            cursor = std::max(cursor, coveredEnd);
        }
        if (cursor < end) {
            PlacedClip piece = *it;
            piece.shownFrom = cursor;
            piece.shownEnd = end;
            pieces.push_back(piece);
        }
        // Add [from, end) to the covered spans, merging neighbours.
        std::int64_t mergedFrom = from, mergedEnd = end;
        std::vector<std::pair<std::int64_t, std::int64_t>> next;
        next.reserve(covered.size() + 1);
        bool placed = false;
        for (const auto& span : covered) {
            // Only spans ending strictly before the new one stay apart; a span that merely touches
            // it (second == mergedFrom) falls through to the merge branch and is joined.
            if (span.second < mergedFrom) next.push_back(span);
            else if (span.first > mergedEnd) {
                if (!placed) next.emplace_back(mergedFrom, mergedEnd);
                placed = true;
                next.push_back(span);
            } else {
                mergedFrom = std::min(mergedFrom, span.first);
                mergedEnd = std::max(mergedEnd, span.second);
            }
        }
        // No span lay after the merged one, so it goes last; the list stays sorted.
        if (!placed) next.emplace_back(mergedFrom, mergedEnd);
        covered.swap(next);
    }
    return pieces;
}

void mixPlacedClip(const PlacedClip& clip, std::int64_t startFrame, int frames, float* left,
                   float* right) noexcept {
    // The frames that sound are the overlap of the block, the clip's own extent and the piece's
    // shown span.
    const std::int64_t first = std::max({startFrame, clip.startFrame, clip.shownFrom});
    const std::int64_t end = std::min({startFrame + frames, clip.startFrame + clip.lengthFrames, clip.shownEnd});
    if (first >= end || clip.sourceFrames <= 0) return;
    const std::int64_t lastSource = clip.sourceFrames - 1;
    const double sourceFrames = static_cast<double>(clip.sourceFrames);
    const int stride = clip.channels;
    // A mono source reads channel 0 for both sides.
    const int rightChannel = stride >= 2 ? 1 : 0;

    // Whole-frame offsets (the usual case) read the source without interpolating.
    const bool wholeFrames = clip.sourceOffsetFrames == std::floor(clip.sourceOffsetFrames);

    for (std::int64_t t = first; t < end; ++t) {
        const std::int64_t a = t - clip.startFrame; // frames into the clip
        const double v = static_cast<double>(a) + clip.sourceOffsetFrames;
        // The negated comparison also sends a NaN position to silence.
        if (!(v >= 0.0) || v >= sourceFrames) continue; // outside the source: silence

        // The fade-in ramps from 0: with fadeInFrames 4, frames 0 to 3 get gains 0, 0.25, 0.5 and
        // 0.75.
        float g = a < clip.fadeInFrames ? static_cast<float>(a) / static_cast<float>(clip.fadeInFrames) : 1.0f;
        // With lengthFrames 10 and fadeOutFrames 4, frames 7, 8 and 9 get 0.75, 0.5 and 0.25.
        if (clip.fadeOutFrames > 0 && a > clip.lengthFrames - clip.fadeOutFrames)
            g *= static_cast<float>(clip.lengthFrames - a) / static_cast<float>(clip.fadeOutFrames);
        g *= clip.gain;

        // v is non-negative here, so truncation is the floor.
        const std::int64_t j = static_cast<std::int64_t>(v);
        const float* xj = clip.samples + j * stride;
        float l = xj[0];
        float r = xj[rightChannel];
        if (!wholeFrames) {
            // The last source frame interpolates with itself, so reads never pass the end.
            const std::int64_t k = std::min(j + 1, lastSource);
            const float frac = static_cast<float>(v - static_cast<double>(j));
            const float* xk = clip.samples + k * stride;
            l += (xk[0] - l) * frac;
            r += (xk[rightChannel] - r) * frac;
        }
        // t is never before startFrame, and end is at most startFrame + frames, so i stays within
        // the block.
        const std::size_t i = static_cast<std::size_t>(t - startFrame);
        left[i] += g * l;
        right[i] += g * r;
    }
}

} // namespace oxa
