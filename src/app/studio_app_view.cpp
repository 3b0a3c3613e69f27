// StudioApp: the wheel, double-clicks, the keys and the timer tick (zoom,
// scrolling, following the playhead and repainting only on change).
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/key_bindings.h"
#include "app/layout.h"
#include "app/slider_tables.h"
#include "app/slider_text.h"
#include "app/studio_app.h"
#include "app/timeline_view.h"

namespace oxa {

namespace {

// Wheel deltas are divided by this to count notches, so a delta of 60 is half a notch and gives
// half a step.
constexpr int kWheelNotch = 120;
// One wheel notch scrolls the timeline by this share of the view, the lanes
// by half a lane.
constexpr double kWheelScrollShare = 0.125;
// A delta of -120 over the lanes adds kLaneHeight / 2 to laneScrollPx.
constexpr int kWheelLanePx = layout::kLaneHeight / 2;
// The nudge keys move the selected clip by this much; the frame keys move it by one sample
// instead.
constexpr double kNudgeSec = 0.1;

} // namespace

// The shared_ptr keeps the published project alive while songEndSec reads it together with the
// playing status's duration.
double StudioApp::songEnd() {
    const std::shared_ptr<const SessionScene> published = session.scene();
    return songEndSec(*published->project, session.status().durationSec);
}

// Uses the client size stored by the last wheel, double-click or tick, so those handlers store it
// before they change ui and call this.
void StudioApp::clampTimeline() {
    clampView(ui, clientWidth_, clientHeight_, songEnd(), session.scene()->project->tracks.size());
}

// ---------------------------------------------------------------------------
// Wheel

void StudioApp::changeClickLevel(int wheelDelta) {
    const float levelDb = session.scene()->project->click.levelDb;
    // Whole notches in dB, rounded: 240 gives +2 dB and -120 gives -1 dB, while any delta whose
    // size is under 60 rounds to 0 and is dropped.
    const float stepDb = static_cast<float>(std::lround(static_cast<double>(wheelDelta) / kWheelNotch));
    if (stepDb == 0.0f) return;
    perform(nullptr, true, [this, levelDb, stepDb](std::string&) {
        // The current level is rounded before the step, so 3.4 dB with one notch up becomes 4 dB,
        // not 4.4.
        session.setClickLevelDb(std::round(levelDb) + stepDb);
        return true;
    });
}

void StudioApp::wheel(int x, int y, int deltaX, int deltaY, int mods, int clientWidth, int clientHeight) {
    // Stored for clampTimeline and for the key handlers, which get no size of their own.
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    // The click-level button takes the vertical wheel before any view handling, whatever view
    // shows.
    if (deltaY != 0 && layout::clickButton(layout::kClickLevelButton).contains(x, y)) {
        changeClickLevel(deltaY);
        return;
    }
    if (ui.view == View::MixDesk) {
        // Any wheel moves the strips sideways (there is nothing to zoom): a notch a strip.
        const int delta = deltaX != 0 ? deltaX : deltaY;
        // A delta of 120 takes one strip pitch off mixScrollPx; a horizontal delta is used first
        // when there is one.
        ui.mixScrollPx -= static_cast<int>(std::lround(delta / double(kWheelNotch) * layout::kMixStripPitch));
        clampTimeline();
        return;
    }
    // Views other than Arrange and MixDesk ignore the wheel.
    if (ui.view != View::Arrange) return;
    const bool ctrl = (mods & keys::ctrlMod) != 0;
    const bool shift = (mods & keys::shiftMod) != 0;
    if (ctrl) {
        // The factor is kWheelZoomStep raised to the notch count: two notches zoom by its square,
        // and a negative delta gives the reciprocal. The pointer's x stays fixed on screen.
        if (deltaY != 0) zoomAt(ui, std::pow(static_cast<double>(kWheelZoomStep), deltaY / double(kWheelNotch)), x, clientWidth);
    } else if (deltaX != 0 || shift) {
        // Wheel down or right moves later in the song.
        const int delta = deltaX != 0 ? deltaX : deltaY;
        // With 40 s visible, a delta of -120 adds 40 × 0.125 = 5 s to scrollSec.
        ui.scrollSec -= delta / double(kWheelNotch) * kWheelScrollShare * visibleSec(ui, clientWidth);
    } else if (deltaY != 0) {
        const std::size_t tracks = session.scene()->project->tracks.size();
        const bool overLanes = y >= layout::kRulerBottom && y < layout::laneViewport(clientWidth, clientHeight).bottom;
        // A plain vertical wheel scrolls the lanes only over the lane band and only when the lanes
        // overflow it; anywhere else, or when every lane fits, it zooms.
        if (overLanes && maxLaneScrollPx(tracks, clientHeight) > 0) {
            ui.laneScrollPx -= static_cast<int>(std::lround(deltaY / double(kWheelNotch) * kWheelLanePx));
        } else {
            zoomAt(ui, std::pow(static_cast<double>(kWheelZoomStep), deltaY / double(kWheelNotch)), x, clientWidth);
        }
    }
    // Every branch ends here, which pulls scroll and zoom back into range.
    clampTimeline();
}

// ---------------------------------------------------------------------------
// Double-click

void StudioApp::doubleClick(int x, int y, int clientWidth, int clientHeight) {
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    // Clears any drag, so moving the pointer after the double-click drags nothing.
    ui.dragMode = DragMode::None;
    if (ui.view == View::Arrange && layout::ruler(clientWidth).contains(x, y)) {
        // A double-click on the ruler fits the whole song into the view.
        fitSong(ui, clientWidth, songEnd());
        return;
    }
    // The x is fixed, so this tests only the pointer's row against the lane band; the name boxes
    // then test both coordinates.
    if (ui.view == View::Arrange && layout::laneViewport(clientWidth, clientHeight).contains(layout::kTimelineLeft, y)) {
        const std::size_t count = session.scene()->project->tracks.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (layout::trackName(i, ui.laneScrollPx).contains(x, y)) {
                renameTrackAsked(i);
                return;
            }
        }
    }
    // Anything that is not a ruler or a track name falls through to resetting a slider.
    resetSlider(x, y, clientWidth, clientHeight);
}

// Puts the slider under a double-click back to its default. The effect sliders are tested first in
// every view, then the faders and pans of the current view, and the first hit wins.
void StudioApp::resetSlider(int x, int y, int clientWidth, int clientHeight) {
    (void)clientWidth;
    const std::shared_ptr<const SessionScene> published = session.scene();
    const Project& project = *published->project;
    const std::size_t count = project.tracks.size();
    // Both helpers send a single default value through perform, with false rather than the true
    // that the key actions mostly pass.
    const auto setVolume = [this](std::size_t i) {
        perform(nullptr, false, [this, i](std::string&) {
            session.setTrackVolume(i, kFaderRangeDb.defaultValue);
            return true;
        });
    };
    const auto setPan = [this](std::size_t i) {
        perform(nullptr, false, [this, i](std::string&) {
            session.setTrackPan(i, kPanRange.defaultValue);
            return true;
        });
    };
    if (count > 0) {
        // A selected track past the end is held to the last track, so the effect sliders still
        // edit a real track.
        const std::size_t t = std::min(published->selectedTrack, count - 1);
        for (int k = 0; k < layout::kFxSliderCount; ++k) {
            if (!layout::fxSliderHit(k, clientHeight).contains(x, y)) continue;
            const FxSliderRow& slider = kFxSliders[k];
            // A copy of the track's effect settings with one field at its default; the whole set
            // is written back.
            const dsp::EffectParams fx = withSlider(project.tracks[t].fx, slider, fxSliderDefault(slider));
            perform(nullptr, false, [this, t, &fx](std::string&) {
                session.setTrackFx(t, fx);
                return true;
            });
            return;
        }
    }
    switch (ui.view) {
    case View::Arrange:
        // In Arrange, rows above the lanes (the ruler) or below the lane viewport are ignored.
        if (y < layout::kRulerBottom || y >= layout::laneViewport(clientWidth, clientHeight).bottom) return;
        for (std::size_t i = 0; i < count; ++i) {
            // On each track the fader is tested before the pan, so where both boxes overlap the
            // fader wins.
            if (layout::arrangeFaderHit(i, ui.laneScrollPx).contains(x, y)) return setVolume(i);
            if (layout::arrangePanHit(i, ui.laneScrollPx).contains(x, y)) return setPan(i);
        }
        return;
    case View::MixDesk:
        for (std::size_t i = 0; i < count; ++i) {
            if (layout::mixFaderHit(i, clientHeight, ui.mixScrollPx).contains(x, y)) return setVolume(i);
            if (layout::mixPanHit(i, clientHeight, ui.mixScrollPx).contains(x, y)) return setPan(i);
        }
        return;
    case View::Master:
        for (int k = 0; k < layout::kMasterSliderCount; ++k) {
            if (!layout::masterSliderHit(k).contains(x, y)) continue;
            // Copies the master settings, sets one field through the slider table's member
            // pointer, then writes back the whole set.
            MasterSettings master = project.master;
            master.*kMasterSliders[k].field = masterSliderDefault(kMasterSliders[k]);
            perform(nullptr, false, [this, &master](std::string&) {
                session.setMaster(master);
                return true;
            });
            return;
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// Keys

void StudioApp::key(int keyCode, int mods) {
    const KeyBinding* binding = findKeyBinding(keyCode, mods);
    // Keys with no binding do nothing.
    if (!binding) return;
    // While the key list shows, a key closes it (F1 and "?" as well as any other).
    if (ui.helpVisible && binding->action != KeyAction::Help) {
        ui.helpVisible = false;
        if (binding->action == KeyAction::Cancel) return;
    }
    runKey(binding->action);
}

void StudioApp::runKey(KeyAction action) {
    switch (action) {
    case KeyAction::PlayStop:
        // PlayStop chooses from the live status, so a single key both starts and stops.
        if (session.status().playing) {
            perform(nullptr, true, [this](std::string&) { session.stopPlayback(); return true; });
        } else {
            perform(nullptr, true, [this](std::string&) { return session.startPlayback(); });
        }
        return;
    case KeyAction::Play: perform(nullptr, true, [this](std::string&) { return session.startPlayback(); }); return;
    case KeyAction::Stop:
        perform(nullptr, true, [this](std::string&) {
            session.stopPlayback();
            return true;
        });
        return;
    case KeyAction::ImportKaraoke: importKaraoke(); return;
    case KeyAction::AddVocal:
        perform(nullptr, true, [this](std::string&) {
            session.addVocalTrack();
            return true;
        });
        // Both reveals use the selected track after the add, so the new track is in reach in
        // Arrange and in MixDesk.
        revealTrack(ui, session.scene()->selectedTrack, clientHeight_); // the new track shows, in either view
        revealMixStrip(ui, session.scene()->selectedTrack, clientWidth_);
        clampTimeline();
        return;
    case KeyAction::Export: exportMaster(); return;
    case KeyAction::Record: toggleRecording(); return;
    case KeyAction::Metronome:
        perform(nullptr, true, [this](std::string&) { session.toggleMetronome(); return true; });
        return;
    case KeyAction::CountIn:
        perform(nullptr, true, [this](std::string&) { session.toggleCountIn(); return true; });
        return;
    case KeyAction::Monitor:
        perform(nullptr, false, [this](std::string&) {
            // Monitoring is toggled for whichever track is selected at that moment.
            session.toggleMonitor(session.selectedTrack());
            return true;
        });
        return;
    case KeyAction::Split: perform(nullptr, true, [this](std::string&) { return session.splitAtPlayhead(); }); return;
    case KeyAction::DeleteClip:
        perform(nullptr, true, [this](std::string&) { return session.deleteSelectedClip(); });
        return;
    case KeyAction::Save: perform(nullptr, true, [this](std::string& err) { return session.save(err); }); return;
    case KeyAction::BringToFront:
        perform(nullptr, true, [this](std::string&) { return session.bringSelectedClipToFront(); });
        return;
    case KeyAction::Loop: perform(nullptr, true, [this](std::string& err) { return session.toggleLoop(err); }); return;
    case KeyAction::Undo: perform(nullptr, true, [this](std::string& err) { return session.undo(err); }); return;
    case KeyAction::Redo: perform(nullptr, true, [this](std::string& err) { return session.redo(err); }); return;
    case KeyAction::GoToStart:
        perform(nullptr, false, [this](std::string& err) { return session.seekSeconds(0.0, err); });
        // Going to the start also scrolls the view back to zero seconds.
        ui.scrollSec = 0.0;
        return;
    case KeyAction::GoToEnd: {
        // The end is worked out once and used both to seek and to scroll, with a zero-length span
        // at that time brought into view.
        const double end = songEnd();
        perform(nullptr, false, [this, end](std::string& err) { return session.seekSeconds(end, err); });
        revealSpan(ui, end, end, clientWidth_);
        clampTimeline();
        return;
    }
    case KeyAction::ZoomIn:
    case KeyAction::ZoomOut: {
        // Anchored at the playhead when it shows, else at the view's middle.
        const layout::Box view = layout::laneViewport(clientWidth_, clientHeight_);
        // The anchor is the playhead's x when it lies inside the lane viewport, else the
        // viewport's middle.
        const int head = layout::timelineX(session.status().positionSec, ui.timeline());
        const int anchor = head >= view.left && head < view.right ? head : (view.left + view.right) / 2;
        // The two steps are reciprocals (1.25 × 0.8 = 1), so zooming in and then out restores the
        // scale.
        const double step = action == KeyAction::ZoomIn ? 1.25 : 0.8;
        zoomAt(ui, step, anchor, clientWidth_);
        clampTimeline();
        return;
    }
    case KeyAction::Fit: fitSong(ui, clientWidth_, songEnd()); return;
    case KeyAction::NudgeLeft: nudgeSelectedClip(-kNudgeSec); return;
    case KeyAction::NudgeRight: nudgeSelectedClip(kNudgeSec); return;
    case KeyAction::FrameLeft:
    case KeyAction::FrameRight: {
        // One sample long; at 48000 Hz that is about 20.8 µs. The max keeps a zero or negative
        // rate from dividing by zero.
        const double frame = 1.0 / std::max(1, session.scene()->project->sampleRate);
        nudgeSelectedClip(action == KeyAction::FrameLeft ? -frame : frame);
        return;
    }
    case KeyAction::NextClip: selectNeighbourClip(1); return;
    case KeyAction::PreviousClip: selectNeighbourClip(-1); return;
    case KeyAction::Help: ui.helpVisible = !ui.helpVisible; return;
    // Cancel asks the session to cancel its running task.
    case KeyAction::Cancel: session.cancelTask(); return;
    }
}

// Moves the selected clip by deltaSec and scrolls so the whole clip shows. Nothing happens when
// there is no selection, the track index is out of range or no clip there has the selected id.
void StudioApp::nudgeSelectedClip(double deltaSec) {
    const std::shared_ptr<const SessionScene> published = session.scene();
    const Project& project = *published->project;
    if (published->selectedClipId.empty() || published->selectedTrack >= project.tracks.size()) return;
    for (const Clip& clip : project.tracks[published->selectedTrack].clips) {
        if (clip.id != published->selectedClipId) continue;
        // Held at zero: a clip at 0.05 s nudged left by 0.1 s lands on 0, not on -0.05.
        const double start = std::max(0.0, clip.timelineStartSec + deltaSec);
        perform(nullptr, false, [this, start](std::string&) { return session.moveSelectedClip(start); });
        revealSpan(ui, start, start + clip.lengthSec, clientWidth_);
        return;
    }
}

// The clips in the order Tab walks them: by start time, then by track.
void StudioApp::selectNeighbourClip(int direction) {
    // Steps the selection to the next or previous clip in that order, wrapping at either end, and
    // scrolls both time and lanes so the new clip shows.
    const std::shared_ptr<const SessionScene> published = session.scene();
    const Project& project = *published->project;
    struct Ref {
        double startSec;
        std::size_t track;
        const Clip* clip;
        // The collection position makes the key total, so the sort yields the same order a stable
        // sort would.
        std::size_t index; // in track and clip order: ties keep it
    };
    std::vector<Ref> order;
    for (std::size_t t = 0; t < project.tracks.size(); ++t) {
        for (const Clip& clip : project.tracks[t].clips)
            order.push_back({clip.timelineStartSec, t, &clip, order.size()});
    }
    if (order.empty()) return;
    // A plain sort with the index as the last key (std::stable_sort's buffer is
    // deprecated in this library, a warning clang turns into an error).
    std::sort(order.begin(), order.end(), [](const Ref& a, const Ref& b) {
        if (a.startSec != b.startSec) return a.startSec < b.startSec;
        return a.track != b.track ? a.track < b.track : a.index < b.index;
    });
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    // Stays -1 when the selected clip is not in the list, for example when nothing is selected.
    std::ptrdiff_t current = -1;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (order[static_cast<std::size_t>(i)].track == published->selectedTrack &&
            order[static_cast<std::size_t>(i)].clip->id == published->selectedClipId) {
            current = i;
            break;
        }
    }
    // With no current clip, forward picks the first and backward the last. Otherwise the index
    // wraps: for n = 3, current 0 and direction -1, ((-1 % 3) + 3) % 3 = 2.
    const std::ptrdiff_t next = current < 0 ? (direction > 0 ? 0 : n - 1) : ((current + direction) % n + n) % n;
    const Ref& pick = order[static_cast<std::size_t>(next)];
    // Id and track are copied out of the Ref, and the lambda takes clipId by reference.
    const std::string clipId = pick.clip->id;
    const std::size_t track = pick.track;
    perform(nullptr, false, [this, track, &clipId](std::string&) { return session.selectClip(track, clipId); });
    revealSpan(ui, pick.startSec, pick.startSec + pick.clip->lengthSec, clientWidth_);
    revealTrack(ui, track, clientHeight_);
    clampTimeline();
}

// ---------------------------------------------------------------------------
// Timer

std::vector<float> StudioApp::trackLevels(std::size_t count) const {
    // One meter level per track, in track order.
    std::vector<float> levels(count);
    for (std::size_t i = 0; i < count; ++i) levels[i] = session.trackMeterLevel(i);
    return levels;
}

// One value per track meter, used only to tell whether the meters changed. Each value is the fill
// in pixels times two plus a bit for being over kMeterOverPeak, so a fill of 30 over the peak
// gives 61. The list is empty in Master, which has no track meters.
std::vector<int> StudioApp::trackMeterPixels(std::size_t count, int clientHeight) const {
    std::vector<int> px;
    if (ui.view == View::Master) return px; // no track meters there
    for (std::size_t i = 0; i < count; ++i) {
        const float level = session.trackMeterLevel(i);
        // Arrange meters fill across their width and MixDesk meters up their height.
        const int length = ui.view == View::Arrange ? layout::arrangeMeter(i).width()
                                                    : layout::mixMeter(i, clientHeight).height();
        px.push_back(layout::trackMeterFillPx(level, length) * 2 + (level > layout::kMeterOverPeak ? 1 : 0));
    }
    return px;
}

// A snapshot of everything painted. tick compares it with lastShown_, so a change in any field
// means a repaint.
StudioApp::Shown StudioApp::shown(const SessionStatus& status, const std::shared_ptr<const SessionScene>& published,
                                  const std::string& statusLine, int clientWidth, int clientHeight) const {
    Shown now;
    now.published = published;
    now.timeLine = formatTimeLine(status.positionSec, status.durationSec);
    now.meterLine = formatMeterLine(status);
    now.statusLine = statusLine;
    now.taskName = status.taskName;
    // Progress is kept in thousandths, so a change under 0.001 does not count as a change.
    now.taskProgressPx = static_cast<int>(std::clamp(status.taskProgress, 0.0f, 1.0f) * 1000.0f);
    // The same fill-times-two-plus-over-bit encoding as the track meters.
    now.inBarPx = layout::meterBarWidth(status.inputPeak) * 2 + (status.inputPeak > layout::kMeterOverPeak ? 1 : 0);
    now.outBarPx = layout::meterBarWidth(status.outputPeak) * 2 + (status.outputPeak > layout::kMeterOverPeak ? 1 : 0);
    now.trackMeterPx = trackMeterPixels(published->project->tracks.size(), clientHeight);
    now.playheadX = layout::timelineX(status.positionSec, ui.timeline());
    now.playing = status.playing;
    now.recording = status.recording;
    now.clientWidth = clientWidth;
    now.clientHeight = clientHeight;
    return now;
}

// Returns true when the window needs a repaint: the view paged to follow the playhead, or
// something shown differs from lastShown_.
bool StudioApp::tick(int clientWidth, int clientHeight) {
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    // Tasks are polled first, so the status read next already shows what they finished.
    pollTasks();
    const SessionStatus status = session.status();
    // Because of the short-circuit, followPlayhead runs only while playing with follow on.
    const bool paged = status.playing && ui.follow && followPlayhead(ui, status.positionSec, clientWidth);
    const std::shared_ptr<const SessionScene> published = session.scene();
    const std::string line = statusLine(status, *published); // as scene() makes it
    return paged || !(shown(status, published, line, clientWidth, clientHeight) == lastShown_);
}

} // namespace oxa
