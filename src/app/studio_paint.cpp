#include "app/studio_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "app/draw.h"
#include "app/layout.h"
#include "app/slider_tables.h"
#include "base/number_text.h"

namespace oxa {

namespace c = draw::colour;
using layout::Box;

std::string formatText(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    const int n = std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
}

namespace {

// Minutes from the truncated seconds, seconds from the value limited at 0:
// a negative position prints "00:00.00".
std::string formatClock(double sec) {
    const double whole = std::isfinite(sec) ? std::trunc(std::clamp(sec, -1.0e9, 1.0e9)) : 0.0;
    const int minutes = static_cast<int>(whole) / 60;
    const double rest = std::isfinite(sec) ? std::fmod(std::max(sec, 0.0), 60.0) : 0.0;
    std::string seconds = fixedText(rest, 2); // with a decimal point whatever the locale
    if (seconds.size() < 5) seconds.insert(0, 5 - seconds.size(), '0');
    return formatText("%02d:", minutes) + seconds;
}

} // namespace

std::string formatTimeLine(double positionSec, double durationSec) {
    return formatClock(positionSec) + "  /  " + formatClock(durationSec);
}

std::string formatMeterLine(const SessionStatus& s) {
    const std::string tempo = s.bpm > 0.0f ? fixedText(s.bpm, 0) : std::string("\u2014");
    return "TP " + fixedText(s.truePeakDb, 1) + "   LUFS " + fixedText(s.shortTermLufs, 1) + "   " + tempo +
           " BPM   " + s.keyName;
}

namespace {

struct Painter {
    Canvas& p;
    const CanvasFonts fonts;
    const WindowState& state;
    const StudioScene& scene;
    const WaveformSource& waveform;
    int w;
    int h;

    void header() {
        const SessionStatus& s = scene.status;
        draw::fill(p, layout::headerBand(w), c::band);
        draw::textLeft(p, layout::titleBox(), fonts.title, c::accent, "CORVANTA");
        draw::textLeft(p, layout::subtitleBox(), fonts.small, c::dim,
                       std::string("Recording  \u00b7  Mix desk  \u00b7  Mastering  \u00b7  "
                                         "Auto Tune / Mix / Tempo / Sing"));

        static const char* const kTransportLabels[layout::kTransportCount] = {
            "REC", "PLAY", "STOP", "Import karaoke", "Add vocal", "Split", "Save", "Export"};
        for (int k = 0; k < layout::kTransportCount; ++k) {
            const bool active = (k == 0 && s.recording) || (k == 1 && s.playing && !s.recording);
            const Box b = layout::transportButton(k);
            draw::fill(p, b, active ? c::active : c::buttonFace);
            draw::outline(p, b, active ? c::accent : c::buttonBorder);
            draw::textCentred(p, b, fonts.small, c::bright, kTransportLabels[k]);
        }

        static const char* const kTabLabels[layout::kTabCount] = {"ARRANGE", "MIX DESK", "MASTER"};
        for (int k = 0; k < layout::kTabCount; ++k) {
            const bool current = static_cast<int>(state.view) == k;
            const Box b = layout::tabButton(k);
            draw::fill(p, b, current ? c::accent : c::buttonFace);
            draw::textCentred(p, b, fonts.small, current ? c::tabText : c::bright,
                              kTabLabels[k]);
        }

        static const char* const kAssistantLabels[layout::kAssistantCount] = {
            "AUTO TUNE", "AUTO MIX", "AUTO TEMPO", "AUTO SING", "AUTO MASTER"};
        for (int k = 0; k < layout::kAssistantCount; ++k) {
            const Box b = layout::assistantButton(k);
            draw::fill(p, b, c::assistantFace);
            draw::outline(p, b, c::accent);
            draw::textCentred(p, b, fonts.small, c::bright, kAssistantLabels[k]);
        }

        draw::textLeft(p, layout::timeBox(), fonts.label, c::bright,
                       formatTimeLine(s.positionSec, s.durationSec));
        draw::textLeft(p, layout::meterLineBox(), fonts.small, c::dim, formatMeterLine(s));

        meter(layout::inLabelBox(), layout::inMeterTrack(), "IN", s.inputPeak, c::teal);
        meter(layout::outLabelBox(), layout::outMeterTrack(), "OUT", s.outputPeak,
              c::accent);
    }

    void meter(const Box& label, const Box& track, std::string_view text, float peak, Rgb colour) {
        draw::textLeft(p, label, fonts.small, c::dim, text);
        draw::fill(p, track, c::meterTrack);
        const Box bar{track.left, track.top, track.left + layout::meterBarWidth(peak), track.bottom};
        draw::fill(p, bar, peak > 0.95f ? c::active : colour);
    }

    void slider(const Box& label, const Box& track, const char* text, float value, float min, float max) {
        draw::textLeft(p, label, fonts.small, c::dim, text);
        draw::fill(p, track, c::sliderTrack);
        const int fillPx = layout::sliderFillWidth(value, min, max, track.width());
        draw::fill(p, {track.left, track.top, track.left + fillPx, track.bottom}, c::accent);
    }

    static Rgb toggleFace(int k, const Track& t) {
        const bool on = k == 0 ? t.mute : k == 1 ? t.solo : t.recordArmed;
        if (!on) return c::sliderTrack;
        return k == 0 ? c::muted : k == 1 ? c::soloed : c::active;
    }

    void toggles(const Track& t, Box (*where)(std::size_t, int), std::size_t i, Font font) {
        static const char* const kLetters[3] = {"M", "S", "R"};
        for (int k = 0; k < 3; ++k) {
            const Box b = where(i, k);
            draw::fill(p, b, toggleFace(k, t));
            draw::textCentred(p, b, font, c::bright, kLetters[k]);
        }
    }

    void arrange() {
        draw::fill(p, layout::trackColumn(h), c::trackColumn);
        draw::fill(p, layout::ruler(w), c::ruler);
        for (int sec = 0; sec <= layout::kRulerMaxSec; ++sec) {
            const int x = layout::timelineX(sec, state.pxPerSec);
            if (x < layout::kTimelineLeft || x > w) continue;
            draw::fill(p, layout::rulerMark(x), c::buttonBorder);
            draw::textLeft(p, layout::rulerLabel(x), fonts.small, c::dim, formatText("%d s", sec));
        }

        const std::vector<Track>& tracks = scene.project->tracks;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const Track& t = tracks[i];
            const bool selected = i == scene.selectedTrack;
            draw::fill(p, layout::trackHeader(i), selected ? c::headerSelected : c::headerPlain);
            draw::fill(p, layout::lane(i, w), c::lane);
            draw::textLeft(p, layout::trackName(i), fonts.label, c::bright, t.name);
            toggles(t, &layout::arrangeToggle, i, fonts.label);

            const Box fader = layout::arrangeFaderTrack(i);
            draw::fill(p, fader, c::sliderTrack);
            draw::fill(p, {fader.left, fader.top, fader.left + layout::sliderFillWidth(t.volumeDb, -24.0f, 12.0f, fader.width()), fader.bottom},
                       c::accent);
            draw::fill(p, layout::arrangePanTrack(i), c::sliderTrack);
            draw::fill(p, layout::arrangePanMarker(i, t.pan), c::teal);

            for (const Clip& clip : t.clips) {
                const Box box = layout::clipBox(i, clip.timelineStartSec, clip.lengthSec, state.pxPerSec);
                if (box.left >= w) continue; // wholly right of the window: nothing of it shows
                draw::fill(p, box, t.type == TrackType::Music ? c::musicClip : c::vocalClip);
                if (selected && !scene.selectedClipId.empty() && clip.id == scene.selectedClipId) {
                    draw::outline(p, box, c::clipSelected);
                }
                clipWaveform(clip, box);
            }
        }

        const Box head = layout::playhead(scene.status.positionSec, state.pxPerSec, h);
        if (head.left >= layout::kTimelineLeft && head.left < w) draw::fill(p, head, c::playhead);
    }

    void clipWaveform(const Clip& clip, const Box& box) {
        if (!waveform) return;
        const PeakStrip* found = waveform(clip.assetId);
        if (!found) return;
        const PeakStrip& strip = *found;
        const std::size_t slices = std::min(strip.mins.size(), strip.maxs.size());
        if (slices == 0 || strip.frames <= 0) return;
        const double sr = std::max(1, strip.sampleRate);
        const double n = static_cast<double>(slices);
        const int width = box.width();
        const int mid = box.top + 29;
        const int columns = std::min(width, w - box.left); // columns right of the window never show
        for (int col = 0; col < columns; ++col) {
            const double pos = (static_cast<double>(col) / width) * sr * clip.lengthSec + sr * clip.sourceOffsetSec;
            double kd = pos / strip.frames * n;
            if (!(kd == kd)) kd = 0.0;
            const std::size_t k = static_cast<std::size_t>(std::clamp(kd, 0.0, n - 1.0));
            const int top = mid - static_cast<int>(std::fabs(strip.maxs[k]) * 58.0f * 0.45f);
            const int bottom = std::max(top + 1, mid + static_cast<int>(std::fabs(strip.mins[k]) * 58.0f * 0.45f));
            draw::vline(p, box.left + col, top, bottom, c::waveform);
        }
    }

    void mixDesk() {
        const std::vector<Track>& tracks = scene.project->tracks;
        const int faderHeight = layout::mixFaderHeight(h);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const Track& t = tracks[i];
            draw::fill(p, layout::mixStrip(i, h), i == scene.selectedTrack ? c::stripSelected : c::stripPlain);
            draw::textLeft(p, layout::mixName(i), fonts.small, c::bright, t.name);
            toggles(t, &layout::mixToggle, i, fonts.small);

            const Box fader = layout::mixFaderTrack(i, h);
            draw::fill(p, fader, c::mixFaderTrack);
            const int fillPx = layout::sliderFillWidth(t.volumeDb, -24.0f, 12.0f, faderHeight);
            draw::fill(p, {fader.left, fader.bottom - fillPx, fader.right, fader.bottom}, c::accent);
            draw::textLeft(p, layout::mixFaderValue(i, h), fonts.small, c::dim,
                           (t.volumeDb >= 0.0f ? "+" : "") + fixedText(t.volumeDb, 1) + " dB");

            draw::fill(p, layout::mixPanTrack(i, h), c::sliderTrack);
            draw::fill(p, layout::mixPanMarker(i, t.pan, h), c::teal);
            draw::textTopCentred(p, layout::mixPanLabel(i, h), fonts.small, c::dim, "PAN");
        }

        const std::size_t n = tracks.size();
        draw::fill(p, layout::masterStrip(n, h), c::masterStrip);
        draw::textLeft(p, layout::masterStripTitle(n), fonts.label, c::accent, "MASTER");
        draw::textLeft(p, layout::masterStripLufs(n), fonts.small, c::bright,
                       "LUFS " + fixedText(scene.status.lufs, 1));
        draw::textLeft(p, layout::masterStripPeak(n), fonts.small, c::bright,
                       "TP " + fixedText(scene.status.truePeakDb, 1) + " dB");
        draw::textWrapped(p, layout::masterStripHint(n), fonts.small, c::dim,
                          "Use AUTO MIX then AUTO MASTER");
    }

    void master() {
        draw::fill(p, layout::masterPanel(w, h), c::panel);
        draw::textLeft(p, layout::masterHeading(), fonts.label, c::bright, "Mastering studio");
        draw::textLeft(p, layout::masterSubheading(), fonts.small, c::dim,
                       std::string("EQ  \u00b7  bus compressor  \u00b7  stereo width  \u00b7  "
                                         "limiter  \u00b7  loudness target"));
        const MasterSettings& m = scene.project->master;
        for (int k = 0; k < layout::kMasterSliderCount; ++k) {
            const MasterSliderSpec& range = kMasterSliders[k];
            slider(layout::masterSliderLabel(k), layout::masterSliderTrack(k), range.label, m.*range.field,
                   range.min, range.max);
        }
    }

    // A background task: its name and progress, and the Cancel button.
    void taskBar() {
        if (scene.status.taskName.empty()) return;
        const Box bar = layout::taskProgressBar(w, h);
        draw::fill(p, bar, c::meterTrack);
        const float done = std::clamp(scene.status.taskProgress, 0.0f, 1.0f);
        draw::fill(p, Box{bar.left, bar.top, bar.left + static_cast<int>(done * bar.width()), bar.bottom}, c::accent);
        draw::textLeft(p, Box{bar.left - 200, bar.top - 4, bar.left - 8, bar.bottom + 4}, fonts.small, c::bright,
                       scene.status.taskName + "\u2026");
        const Box cancel = layout::taskCancelButton(w, h);
        draw::fill(p, cancel, c::buttonFace);
        draw::outline(p, cancel, c::buttonBorder);
        draw::textCentred(p, cancel, fonts.small, c::bright, std::string("Cancel"));
    }

    void bottomPanel() {
        draw::fill(p, layout::bottomPanel(w, h), c::band);
        draw::textLeft(p, layout::panelTitleBox(h), fonts.label, c::bright,
                       std::string("Track effects  \u00b7  chorus / drive / double / width"));
        draw::textLeft(p, layout::panelMessageBox(w, h), fonts.small, c::dim, scene.statusLine);
        taskBar();

        const std::vector<Track>& tracks = scene.project->tracks;
        if (tracks.empty()) return;
        const Track& t = tracks[std::min(scene.selectedTrack, tracks.size() - 1)];
        for (int k = 0; k < layout::kFxSliderCount; ++k) {
            const FxSliderSpec& range = kFxSliders[k];
            slider(layout::fxSliderLabel(k, h), layout::fxSliderTrack(k, h), range.label, t.fx.*range.field,
                   range.min, range.max);
        }
        for (int k = 0; k < layout::kPresetCount; ++k) {
            const Box b = layout::presetButton(k, h);
            draw::fill(p, b, c::buttonFace);
            draw::textCentred(p, b, fonts.small, c::bright, kPresetNames[k]);
        }
        const Box nr = layout::pitchNrButton(h);
        draw::fill(p, nr, c::pitchNrFace);
        draw::textCentred(p, nr, fonts.small, c::bright, "Pitch + NR");
    }
};

} // namespace

void paintStudio(Canvas& painter, const WindowState& state, const StudioScene& scene,
                 const WaveformSource& waveform, int clientWidth, int clientHeight) {
    Painter p{painter, CanvasFonts{}, state, scene, waveform, clientWidth, clientHeight};
    draw::fill(painter, {0, 0, clientWidth, clientHeight}, c::background);
    p.header();
    switch (state.view) {
    case View::Arrange: p.arrange(); break;
    case View::MixDesk: p.mixDesk(); break;
    case View::Master: p.master(); break;
    }
    p.bottomPanel();
}

} // namespace oxa
