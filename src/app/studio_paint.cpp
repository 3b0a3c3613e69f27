/*
 * Turns one StudioScene and WindowState into pixels on a Canvas, and formats the header's time and
 * meter text. paintStudio builds a short-lived Painter for each paint, clears the client area,
 * draws the current view (arrange lanes, mix desk or mastering panel), then lays the header and
 * the bottom panel over it, and the key help last. Painter only reads the scene and draws. The
 * layout functions supply every box, and the button, slider and key tables supply the labels and
 * the fields shown. In the arrange view, each lane's waveform is gathered into two reused column
 * arrays and then drawn in one call.
 */
#include "app/studio_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/click_buttons.h"
#include "app/button_tables.h"
#include "app/draw.h"
#include "app/key_bindings.h"
#include "app/layout.h"
#include "app/loop_view.h"
#include "app/slider_tables.h"
#include "app/slider_text.h"
#include "app/timeline_view.h"
#include "base/number_text.h"

namespace oxa {

namespace c = draw::colour;
using layout::Box;

std::string formatText(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    // vsnprintf returns the length the full text would need, not the length it wrote, so a long
    // result has to be cut back below.
    const int n = std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    // A negative n (a formatting error) gives an empty string. Otherwise the length is capped at
    // 255, the buffer minus its terminator: a 300-character result comes back as its first 255
    // characters.
    return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
}

namespace {

// Minutes from the truncated seconds, seconds from the value limited at 0:
// a negative position prints "00:00.00".
std::string formatClock(double sec) {
    // Non-finite input counts as zero; the clamp keeps the cast to int in range.
    const double whole = std::isfinite(sec) ? std::trunc(std::clamp(sec, -1.0e9, 1.0e9)) : 0.0;
    // Integer division by 60: 75.5 s gives whole 75 and minutes 1.
    const int minutes = static_cast<int>(whole) / 60;
    // The seconds keep their fraction: 75.5 gives rest 15.5, printed as "15.50".
    const double rest = std::isfinite(sec) ? std::fmod(std::max(sec, 0.0), 60.0) : 0.0;
    std::string seconds = fixedText(rest, 2); // with a decimal point whatever the locale
    // Pads to the width "SS.ss", so 5.25 s becomes "05.25" and the clock reads "00:05.25".
    if (seconds.size() < 5) seconds.insert(0, 5 - seconds.size(), '0');
    return formatText("%02d:", minutes) + seconds;
}

} // namespace

std::string formatTimeLine(double positionSec, double durationSec) {
    return formatClock(positionSec) + "  /  " + formatClock(durationSec);
}

std::string formatMeterLine(const SessionStatus& s) {
    // A tempo of zero or less means no analysis yet, so a dash stands in place of the number.
    const std::string tempo = s.bpm > 0.0f ? fixedText(s.bpm, 0) : std::string("\u2014");
    return "TP " + fixedText(s.truePeakDb, 1) + "   LUFS " + fixedText(s.shortTermLufs, 1) + "   " + tempo +
           " BPM   " + s.keyName;
}

namespace {

// A per-paint aggregate with references to everything it draws. It owns nothing but the two column
// buffers, so it must not outlive the paintStudio call that builds it.
struct Painter {
    Canvas& p;
    const CanvasFonts fonts;
    const WindowState& state;
    const StudioScene& scene;
    const WaveformSource& waveform;
    // The client width and height in pixels, passed to the layout functions that scale with the
    // window.
    int w;
    int h;
    // One lane's waveform columns, gathered before they are drawn.
    std::vector<int> waveTops_ = {};
    std::vector<int> waveBottoms_ = {};

    void header() {
        const SessionStatus& s = scene.status;
        draw::fill(p, layout::headerBand(w), c::band);
        draw::textLeft(p, layout::titleBox(), fonts.title, c::accent, "CORVANTA");
        draw::textLeft(p, layout::subtitleBox(), fonts.small, c::dim,
                       std::string("Recording  \u00b7  Mix desk  \u00b7  Mastering  \u00b7  "
                                         "Auto Tune / Mix / Tempo / Sing"));

        for (const TransportButton& button : kTransportButtons) {
            // A button with no lit test is never lit; otherwise the test decides from the current
            // status.
            const bool active = button.lit && button.lit(s);
            draw::fill(p, button.box, active ? c::active : c::buttonFace);
            draw::outline(p, button.box, active ? c::accent : c::buttonBorder);
            draw::textCentred(p, button.box, fonts.small, c::bright, button.label);
        }
        // The click buttons sit in the header band, so they are drawn here in the same pass as the
        // transport buttons.
        clickButtons();

        for (const TabButton& tab : kTabButtons) {
            // Exactly one tab matches the current view and is filled with the accent colour.
            const bool current = state.view == tab.view;
            draw::fill(p, tab.box, current ? c::accent : c::buttonFace);
            draw::textCentred(p, tab.box, fonts.small, current ? c::tabText : c::bright, tab.label);
        }
        for (const AssistantButton& assistant : kAssistantButtons) {
            draw::fill(p, assistant.box, c::assistantFace);
            draw::outline(p, assistant.box, c::accent);
            draw::textCentred(p, assistant.box, fonts.small, c::bright, assistant.label);
        }

        draw::textLeft(p, layout::timeBox(), fonts.label, c::bright,
                       formatTimeLine(s.positionSec, s.durationSec));
        draw::textLeft(p, layout::meterLineBox(), fonts.small, c::dim, formatMeterLine(s));

        // The IN and OUT meters share one drawing routine and differ only in their boxes, peak and
        // base colour.
        meter(layout::inLabelBox(), layout::inMeterTrack(), "IN", s.inputPeak, c::teal);
        meter(layout::outLabelBox(), layout::outMeterTrack(), "OUT", s.outputPeak,
              c::accent);
    }

    // CLICK and COUNT-IN lit while on, and the click level.
    void clickButtons() {
        const ClickSettings& click = scene.project->click;
        for (int k = 0; k < layout::kClickButtonCount; ++k) {
            const ClickButton& button = kClickButtons[k];
            // on is a pointer to a bool member of ClickSettings. A row without one is never lit.
            const bool on = button.on && click.*button.on;
            const Box b = layout::clickButton(k);
            draw::fill(p, b, on ? c::active : c::buttonFace);
            draw::outline(p, b, on ? c::accent : c::buttonBorder);
            // A row with no label is the level readout, showing the click level in whole decibels.
            if (button.label) draw::textCentred(p, b, fonts.small, c::bright, button.label);
            else draw::textCentred(p, b, fonts.small, c::dim, fixedText(click.levelDb, 0) + " dB");
        }
    }

    void meter(const Box& label, const Box& track, std::string_view text, float peak, Rgb colour) {
        draw::textLeft(p, label, fonts.small, c::dim, text);
        draw::fill(p, track, c::meterTrack);
        // The bar grows from the track's left edge by a width that layout works out from the peak.
        const Box bar{track.left, track.top, track.left + layout::meterBarWidth(peak), track.bottom};
        // Above the over-peak threshold the whole bar switches to the active colour instead of the
        // given one.
        draw::fill(p, bar, peak > layout::kMeterOverPeak ? c::active : colour);
    }

    // An index past the end of trackLevels reads as silence, so a level list shorter than the
    // track list still draws.
    float trackLevel(std::size_t i) const { return i < scene.trackLevels.size() ? scene.trackLevels[i] : 0.0f; }

    // A track's level meter: filled from the left, or from the bottom when
    // the box stands upright; red from 0.95 (close to clipping).
    void trackMeter(const Box& box, float level) {
        draw::fill(p, box, c::meterTrack);
        const Rgb colour = level > layout::kMeterOverPeak ? c::active : c::teal;
        // The orientation is decided by the box's shape alone: taller than wide fills upward,
        // otherwise rightward.
        if (box.height() > box.width()) {
            const int fillPx = layout::trackMeterFillPx(level, box.height());
            draw::fill(p, {box.left, box.bottom - fillPx, box.right, box.bottom}, colour);
        } else {
            draw::fill(p, {box.left, box.top, box.left + layout::trackMeterFillPx(level, box.width()), box.bottom},
                       colour);
        }
    }

    // A slider with its label, its value and unit, and its fill; a dimmed
    // one (its unit switched out) in grey.
    void slider(const Box& label, const Box& valueBox, const Box& track, const char* text, float value, float min,
                float max, SliderUnit unit, bool dimmed = false) {
        draw::textLeft(p, label, fonts.small, dimmed ? c::dimmedText : c::dim, text);
        draw::textRight(p, valueBox, fonts.small, dimmed ? c::dimmedText : c::bright,
                        dimmed ? sliderValueText(value, unit) + " (off)" : sliderValueText(value, unit));
        draw::fill(p, track, c::sliderTrack);
        const int fillPx = layout::sliderFillWidth(value, min, max, track.width());
        draw::fill(p, {track.left, track.top, track.left + fillPx, track.bottom}, dimmed ? c::dimmedFill : c::accent);
    }

    // Where maps a track index and a toggle index to a box. The arrange view and the mix desk pass
    // their own layout and scroll offset, so both share this loop.
    template <class Where>
    void toggles(const Track& t, Where where, std::size_t i, Font font) {
        for (int k = 0; k < layout::kTrackToggles; ++k) {
            const TrackToggle& toggle = kTrackToggleButtons[k];
            const Box b = where(i, k);
            // toggle.on is a pointer to a bool member of Track. When it is set, the toggle uses
            // its own face colour.
            draw::fill(p, b, t.*toggle.on ? toggle.onFace : c::sliderTrack);
            draw::textCentred(p, b, font, c::bright, toggle.label);
        }
    }

    // The lanes scroll under the fixed ruler and header column: lanes and
    // clips first, then the headers over the clips' left overhang, then the
    // ruler, the corner and the scroll bars over anything that ran past the
    // lanes' edges (the header band and the panel come after the view).
    void arrange() {
        const layout::Timeline view = state.timeline();
        const Box viewport = layout::laneViewport(w, h);
        const std::vector<Track>& tracks = scene.project->tracks;
        draw::fill(p, layout::trackColumn(h), c::trackColumn);

        // A lane counts as in view when any of its height overlaps the viewport vertically. A lane
        // cut off at the top still passes, because its bottom is past viewport.top.
        const auto inView = [&](std::size_t i) {
            const int top = layout::laneTop(i, view.laneScrollPx);
            return top + layout::kLaneHeight > viewport.top && top < viewport.bottom;
        };
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (inView(i)) laneClips(i, tracks[i], view, viewport);
        }
        // This second pass runs after every lane's clips, so headers cover clips that overhang to
        // the left of the timeline.
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (!inView(i)) continue;
            const Track& t = tracks[i];
            const int s = view.laneScrollPx;
            // Repaints the column strip behind this lane's header, from x 0 to the timeline's left
            // edge, erasing any clip overhang there.
            draw::fill(p, {0, layout::laneTop(i, s), layout::kTimelineLeft, layout::laneTop(i, s) + layout::kLaneHeight},
                       c::trackColumn);
            draw::fill(p, layout::trackHeader(i, s), i == scene.selectedTrack ? c::headerSelected : c::headerPlain);
            draw::textLeft(p, layout::trackName(i, s), fonts.label, c::bright, t.name);
            draw::textRight(p, layout::arrangeVolumeText(i, s), fonts.small, c::dim,
                            sliderValueText(t.volumeDb, SliderUnit::Db));
            // The lambda captures the scroll offset, so the toggles move with their lane.
            toggles(t, [s](std::size_t track, int k) { return layout::arrangeToggle(track, k, s); }, i, fonts.label);
            const Box remove = layout::trackDeleteButton(i, s);
            draw::fill(p, remove, c::sliderTrack);
            draw::textCentred(p, remove, fonts.small, c::bright, "\u00d7");

            const Box fader = layout::arrangeFaderTrack(i, s);
            draw::fill(p, fader, c::sliderTrack);
            // The fader fill is a share of its width, taken from the volume within the shared
            // fader range.
            draw::fill(p,
                       {fader.left, fader.top,
                        fader.left + layout::sliderFillWidth(t.volumeDb, kFaderRangeDb.min, kFaderRangeDb.max,
                                                             fader.width()),
                        fader.bottom},
                       c::accent);
            draw::fill(p, layout::arrangePanTrack(i, s), c::sliderTrack);
            draw::fill(p, layout::arrangePanMarker(i, t.pan, s), c::teal);
            trackMeter(layout::arrangeMeter(i, s), trackLevel(i));
        }

        ruler(view, viewport);
        const Box head = layout::playhead(scene.status.positionSec, view, h);
        // Only the playhead's left edge is tested, so a playhead scrolled out of the lanes is not
        // drawn over the header column or the scroll bar.
        if (head.left >= viewport.left && head.left < viewport.right) draw::fill(p, head, c::playhead);
        scrollBars(viewport);
    }

    void ruler(const layout::Timeline& view, const Box& viewport) {
        draw::fill(p, layout::ruler(w), c::ruler);
        // The ruler shows the loop band whether the loop is on or off, only in different colours.
        // The lanes show it only when it is on.
        if (const auto loop = shownLoop(*scene.project, state)) {
            const Box r = layout::ruler(w);
            if (const auto band = loopBand(loop->startSec, loop->endSec, view, viewport.left, viewport.right, r.top, r.bottom))
                draw::fill(p, *band, loop->on ? loop_colour::rulerOn : loop_colour::rulerOff);
        }
        // Marks fall on whole multiples of a step chosen from the zoom. With a 2 s step and the
        // view scrolled to 7.3 s, first is 3, so the loop starts at 6 s, skips it as off to the
        // left, and labels 8, 10 and so on.
        const double step = rulerStepSec(view.pxPerSec);
        const double first = std::floor(view.scrollSec / step);
        // This loop has no count limit: it ends only when a mark's x reaches the viewport's right
        // edge.
        for (double n = first;; n += 1.0) {
            const double sec = n * step;
            const int x = layout::timelineX(sec, view);
            if (x >= viewport.right) break;
            if (x < viewport.left) continue;
            draw::fill(p, layout::rulerMark(x), c::buttonBorder);
            draw::textLeft(p, layout::rulerLabel(x), fonts.small, c::dim, rulerText(sec, step));
        }
        // The corner is painted after the marks, so a label near the left edge is hidden under it.
        draw::fill(p, layout::rulerCorner(), c::trackColumn);
        button(layout::fitButton(), "Fit", false);
        button(layout::followButton(), state.follow ? "Follow: on" : "Follow: off", state.follow);
        button(layout::loopButton(), "Loop", scene.project->loopOn);
    }

    // Lit buttons use the selected-header face and an accent outline.
    void button(const Box& b, std::string_view label, bool lit) {
        draw::fill(p, b, lit ? c::headerSelected : c::buttonFace);
        draw::outline(p, b, lit ? c::accent : c::buttonBorder);
        draw::textCentred(p, b, fonts.small, c::bright, label);
    }

    void scrollBars(const Box& viewport) {
        const double endSec = songEndSec(*scene.project, scene.status.durationSec);
        const Box hTrack = layout::hScrollTrack(w, h);
        const Box vTrack = layout::vScrollTrack(w, h);
        // Covers the strip under the header column, level with the horizontal scroll bar, so
        // nothing scrolled shows through there.
        draw::fill(p, {0, viewport.bottom, layout::kTimelineLeft, hTrack.bottom}, c::trackColumn);
        draw::fill(p, hTrack, c::scrollTrack);
        draw::fill(p, timelineThumb(state, w, h, endSec), c::scrollThumb);
        draw::fill(p, vTrack, c::scrollTrack);
        draw::fill(p, lanesThumb(state, w, h, scene.project->tracks.size()), c::scrollThumb);
        // Fills the square where the two scroll tracks meet.
        draw::fill(p, {vTrack.left, hTrack.top, vTrack.right, hTrack.bottom}, c::trackColumn);
        draw::textLeft(p, layout::zoomReadout(h), fonts.small, c::dim, shownSpanText(visibleSec(state, w)));
    }

    // One lane's clips, only those in view. Faces that overlap (clips a few
    // pixels wide at a small zoom) are filled as one run; the waveform is
    // gathered column by column (a later clip's covers an earlier one's, as
    // its face does) and drawn in one pass; the selected clip's outline last.
    void laneClips(std::size_t i, const Track& t, const layout::Timeline& view, const Box& viewport) {
        draw::fill(p, layout::lane(i, w, view.laneScrollPx), c::lane);
        // The tinted band is drawn before the clips so that clip faces cover it.
        if (const auto loop = shownLoop(*scene.project, state); loop && loop->on) {
            const Box l = layout::lane(i, w, view.laneScrollPx);
            if (const auto band = loopBand(loop->startSec, loop->endSec, view, viewport.left, viewport.right, l.top, l.bottom))
                draw::fill(p, *band, loop_colour::lane);
        }
        const Rgb face = t.type == TrackType::Music ? c::musicClip : c::vocalClip;
        const int viewWidth = viewport.width();
        // After the lane fill, so an empty viewport still shows the lane but no clips or waveform.
        if (viewWidth <= 0) return;
        // Zeroed at the full viewport width. Columns no clip writes stay zero-height, and the
        // indices from clipWaveform fall inside this width.
        waveTops_.assign(static_cast<std::size_t>(viewWidth), 0);
        waveBottoms_.assign(static_cast<std::size_t>(viewWidth), 0);
        bool anyWave = false;
        std::optional<Box> run;
        std::optional<Box> selectedBox;
        // A lane can hold the selected clip only if it is the selected track and some clip is
        // selected.
        const bool selectedTrack = i == scene.selectedTrack && !scene.selectedClipId.empty();
        for (const Clip& clip : t.clips) {
            const Box box = layout::clipBox(i, clip.timelineStartSec, clip.lengthSec, view);
            if (box.left >= viewport.right || box.right <= viewport.left) continue; // only clips in view are drawn
            // Cut to a little beyond the view, so that outlines stay outside it.
            const Box cut{std::max(box.left, viewport.left - 2), box.top, std::min(box.right, viewport.right + 2),
                          box.bottom};
            // Overlapping or touching faces are merged. Cuts at [100,103] and [102,110] become one
            // run [100,110], and a next clip starting at 120 flushes that run and starts a new
            // one.
            if (run && cut.left <= run->right) {
                run->right = std::max(run->right, cut.right);
            } else {
                if (run) draw::fill(p, *run, face);
                run = cut;
            }
            if (selectedTrack && clip.id == scene.selectedClipId) selectedBox = cut;
            // clipWaveform is written first so that it runs for every clip even once anyWave is
            // true.
            anyWave = clipWaveform(clip, box, viewport) || anyWave;
        }
        // Flushes the last open run, which the loop never draws itself.
        if (run) draw::fill(p, *run, face);
        // One vertical span per viewport column, from its top to its bottom value, starting at the
        // viewport's left edge.
        if (anyWave) p.columns(viewport.left, waveTops_.data(), waveBottoms_.data(), viewWidth, c::waveform);
        // Drawn last so that neither a later clip's face nor the waveform hides the selection.
        if (selectedBox) draw::outline(p, *selectedBox, c::clipSelected);
    }

    // The clip's waveform columns in view, into the lane's columns (a clip
    // without a summary clears the columns it covers). True when it has ink.
    bool clipWaveform(const Clip& clip, const Box& box, const Box& viewport) {
        // Clip columns left of the viewport are skipped.
        const int firstColumn = std::max(0, viewport.left - box.left);
        const int width = box.width();
        // Stops at the viewport's right edge. With viewport 200..400, box.left 150 and width 300,
        // the columns run from 50 up to 250.
        const int columns = std::min(width, viewport.right - box.left);
        // Maps a clip column to its index in the lane buffers: in that example, column 50 goes to
        // 0 and column 249 to 199.
        const auto at = [&](int col) { return static_cast<std::size_t>(box.left + col - viewport.left); };
        // An empty WaveformSource, or one returning null, is treated like a strip with no slices.
        const PeakStrip* found = waveform ? waveform(clip.assetId) : nullptr;
        const std::size_t slices = found ? std::min(found->mins.size(), found->maxs.size()) : 0;
        // No usable summary: the covered columns are cleared, so an earlier clip's waveform under
        // this clip does not show through.
        if (slices == 0 || found->frames <= 0) {
            for (int col = firstColumn; col < columns; ++col) waveTops_[at(col)] = waveBottoms_[at(col)] = 0;
            return false;
        }
        const PeakStrip& strip = *found;
        // A sample rate of at least 1 keeps the position math from collapsing to zero.
        const double sr = std::max(1, strip.sampleRate);
        const double n = static_cast<double>(slices);
        const int mid = box.top + 29;
        for (int col = firstColumn; col < columns; ++col) {
            // The source frame under this column: its share of the clip length in frames plus the
            // source offset. At 48000 Hz, a 5 s clip 500 px wide with offset 2 s gives 216000 at
            // column 250.
            const double pos = (static_cast<double>(col) / width) * sr * clip.lengthSec + sr * clip.sourceOffsetSec;
            // That frame as a slice index. With 480000 frames and 1000 slices, frame 216000 gives
            // 450.
            double kd = pos / strip.frames * n;
            // NaN is the only value unequal to itself; it falls back to slice 0.
            if (!(kd == kd)) kd = 0.0;
            // The clamp keeps offsets past the asset's end or before its start on the first or
            // last slice.
            const std::size_t k = static_cast<std::size_t>(std::clamp(kd, 0.0, n - 1.0));
            const int top = mid - static_cast<int>(std::fabs(strip.maxs[k]) * 58.0f * 0.45f);
            // The column is at least one pixel tall, so silence still draws a line at mid.
            const int bottom = std::max(top + 1, mid + static_cast<int>(std::fabs(strip.mins[k]) * 58.0f * 0.45f));
            waveTops_[at(col)] = top;
            waveBottoms_[at(col)] = bottom;
        }
        // True when at least one column of this clip was written.
        return columns > firstColumn;
    }

    // The strips in view, scrolled sideways, then the master strip and,
    // when the strips do not all fit, the scroll bar.
    void mixDesk() {
        const std::vector<Track>& tracks = scene.project->tracks;
        // A stored scroll beyond the current maximum is drawn clamped, for example after strips
        // were removed or the window grew.
        const int s = std::clamp(state.mixScrollPx, 0, maxMixScrollPx(tracks.size(), w));
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const Box strip = layout::mixStrip(i, h, s);
            // Strips entirely off either side are skipped.
            if (strip.right <= 0 || strip.left >= w) continue;
            const Track& t = tracks[i];
            draw::fill(p, strip, i == scene.selectedTrack ? c::stripSelected : c::stripPlain);
            draw::textLeft(p, layout::mixName(i, s), fonts.small, c::bright, t.name);
            toggles(t, [s](std::size_t track, int k) { return layout::mixToggle(track, k, s); }, i, fonts.small);

            const Box fader = layout::mixFaderTrack(i, h, s);
            draw::fill(p, fader, c::mixFaderTrack);
            // The mix fader fills upward, so the share of the range is taken from the fader's
            // height.
            const int fillPx =
                layout::sliderFillWidth(t.volumeDb, kFaderRangeDb.min, kFaderRangeDb.max, fader.height());
            draw::fill(p, {fader.left, fader.bottom - fillPx, fader.right, fader.bottom}, c::accent);
            draw::textLeft(p, layout::mixFaderValue(i, h, s), fonts.small, c::dim,
                           sliderValueText(t.volumeDb, SliderUnit::Db));
            trackMeter(layout::mixMeter(i, h, s), trackLevel(i));

            draw::fill(p, layout::mixPanTrack(i, h, s), c::sliderTrack);
            draw::fill(p, layout::mixPanMarker(i, t.pan, h, s), c::teal);
            draw::textTopCentred(p, layout::mixPanLabel(i, h, s), fonts.small, c::dim, "PAN");
        }

        const std::size_t n = tracks.size();
        // The master strip sits in the slot after the last track and scrolls with the strips.
        draw::fill(p, layout::masterStrip(n, h, s), c::masterStrip);
        draw::textLeft(p, layout::masterStripTitle(n, s), fonts.label, c::accent, "MASTER");
        draw::textLeft(p, layout::masterStripLufs(n, s), fonts.small, c::bright,
                       "LUFS " + fixedText(scene.status.lufs, 1));
        draw::textLeft(p, layout::masterStripPeak(n, s), fonts.small, c::bright,
                       "TP " + fixedText(scene.status.truePeakDb, 1) + " dB");
        draw::textWrapped(p, layout::masterStripHint(n, s), fonts.small, c::dim, "Use AUTO MIX then AUTO MASTER");

        // A maximum scroll of zero means all strips fit, so no bar is drawn.
        if (maxMixScrollPx(n, w) > 0) {
            draw::fill(p, layout::mixScrollTrack(w, h), c::scrollTrack);
            // A copy carrying the clamped scroll, so the thumb matches the strips as drawn rather
            // than the stored value.
            WindowState shown = state;
            shown.mixScrollPx = s;
            draw::fill(p, mixThumb(shown, w, h, n), c::scrollThumb);
        }
    }

    void master() {
        draw::fill(p, layout::masterPanel(w, h), c::panel);
        draw::textLeft(p, layout::masterHeading(), fonts.label, c::bright, "Mastering studio");
        draw::textLeft(p, layout::masterSubheading(), fonts.small, c::dim,
                       std::string("EQ  \u00b7  bus compressor  \u00b7  stereo width  \u00b7  "
                                         "limiter  \u00b7  loudness target"));
        const MasterSettings& m = scene.project->master;
        // Each row names a MasterSettings member through a pointer to member, so the table alone
        // decides which values appear.
        for (int k = 0; k < layout::kMasterSliderCount; ++k) {
            const MasterSliderRow& range = kMasterSliders[k];
            slider(layout::masterSliderLabel(k), layout::masterSliderValue(k), layout::masterSliderTrack(k), range.label,
                   m.*range.field, range.min, range.max, range.unit);
        }
        button(layout::masterCalibrateButton(), "Calibrate", false);
        // The round trip in milliseconds, with a sample rate of at least 1: 480 frames at 48000 Hz
        // gives 10.0 ms.
        const double ms = 1000.0 * static_cast<double>(scene.roundTripFrames) / std::max(1, scene.project->sampleRate);
        draw::textLeft(p, layout::masterLatencyText(), fonts.small, c::dim,
                       "Round trip " + std::to_string(scene.roundTripFrames) + " frames (" + fixedText(ms, 1) +
                           " ms); takes move back by it. Loop the output into the input, then Calibrate.");
    }

    // A background task: its name and progress, and the Cancel button.
    void taskBar() {
        // No task name means no task running, so neither the bar nor the Cancel button is drawn.
        if (scene.status.taskName.empty()) return;
        const Box bar = layout::taskProgressBar(w, h);
        draw::fill(p, bar, c::meterTrack);
        // Clamped so out-of-range progress neither overdraws the bar nor draws backwards.
        const float done = std::clamp(scene.status.taskProgress, 0.0f, 1.0f);
        draw::fill(p, Box{bar.left, bar.top, bar.left + static_cast<int>(done * bar.width()), bar.bottom}, c::accent);
        // The name goes in a fixed 200-pixel box to the left of the bar, slightly taller than it.
        draw::textLeft(p, Box{bar.left - 200, bar.top - 4, bar.left - 8, bar.bottom + 4}, fonts.small, c::bright,
                       scene.status.taskName + "\u2026");
        const Box cancel = layout::taskCancelButton(w, h);
        draw::fill(p, cancel, c::buttonFace);
        draw::outline(p, cancel, c::buttonBorder);
        draw::textCentred(p, cancel, fonts.small, c::bright, std::string("Cancel"));
    }

    void bottomPanel() {
        draw::fill(p, layout::bottomPanel(w, h), c::band);
        const std::vector<Track>& tracks = scene.project->tracks;
        // A selection past the end falls on the last track: selectedTrack 5 with three tracks
        // edits track 2.
        const Track* t = tracks.empty() ? nullptr : &tracks[std::min(scene.selectedTrack, tracks.size() - 1)];
        // The panel names the track it edits and the preset its effects match.
        draw::textLeft(p, layout::panelTitleBox(h), fonts.label, c::bright,
                       t ? "Effects  \u00b7  " + t->name + "  \u00b7  preset: " + presetNameOf(t->fx)
                         : std::string("Track effects"));
        draw::textLeft(p, layout::panelMessageBox(w, h), fonts.small, c::dim, scene.statusLine);
        taskBar();

        // Without tracks the panel shows only its title, status line and task bar.
        if (!t) return;
        for (int k = 0; k < layout::kFxSliderCount; ++k) {
            const FxSliderRow& range = kFxSliders[k];
            slider(layout::fxSliderLabel(k, h), layout::fxSliderValue(k, h), layout::fxSliderTrack(k, h), range.label,
                   t->fx.*range.field, range.min, range.max, range.unit, sliderDimmed(range, t->fx));
        }
        // The preset buttons draw no lit state, only their names.
        for (int k = 0; k < layout::kPresetCount; ++k) {
            const Box b = layout::presetButton(k, h);
            draw::fill(p, b, c::buttonFace);
            draw::textCentred(p, b, fonts.small, c::bright, kPresetNames[k]);
        }
        const Box nr = layout::pitchNrButton(h);
        draw::fill(p, nr, c::pitchNrFace);
        draw::textCentred(p, nr, fonts.small, c::bright, "Pitch + NR");
    }

    // The key list, over everything, from the same table the keys act by.
    void help() {
        const Box box = layout::helpOverlay(w, h);
        draw::fill(p, box, c::overlay);
        draw::outline(p, box, c::accent);
        draw::textLeft(p, {box.left + 20, box.top + 10, box.right - 20, box.top + 36}, fonts.label, c::accent, "Keys");
        // The rows start under the heading and step 22 pixels each.
        int y = box.top + 42;
        for (const KeyBinding& b : kKeyBindings) {
            // Bindings without key text are left out of the list.
            if (!b.keyText) continue;
            draw::textLeft(p, {box.left + 20, y, box.left + 150, y + 20}, fonts.small, c::bright, b.keyText);
            draw::textLeft(p, {box.left + 150, y, box.right - 20, y + 20}, fonts.small, c::dim, b.what);
            y += 22;
        }
        draw::textLeft(p, {box.left + 20, box.bottom - 30, box.right - 20, box.bottom - 10}, fonts.small, c::dim,
                       "Ctrl+wheel zooms at the pointer, Shift+wheel scrolls; double-click the ruler to fit");
    }
};

} // namespace

void paintStudio(Canvas& painter, const WindowState& state, const StudioScene& scene,
                 const WaveformSource& waveform, int clientWidth, int clientHeight) {
    // A fresh Painter each paint, with default fonts; nothing carries over to the next paint.
    Painter p{painter, CanvasFonts{}, state, scene, waveform, clientWidth, clientHeight};
    // The whole client area is cleared first, so each paint starts from a blank window.
    draw::fill(painter, {0, 0, clientWidth, clientHeight}, c::background);
    switch (state.view) {
    case View::Arrange: p.arrange(); break;
    case View::MixDesk: p.mixDesk(); break;
    case View::Master: p.master(); break;
    }
    p.header(); // after the view: lanes scrolled up pass under it
    // The bottom panel also comes after the view, so it covers anything the view drew below the
    // lanes.
    p.bottomPanel();
    // The help overlay is drawn last, over the header and the panel too.
    if (state.helpVisible) p.help();
}

} // namespace oxa
