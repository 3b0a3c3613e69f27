/*
 * Implements the studio object's input handling and painting. press hit-tests the window's regions
 * in a fixed order and lets the first hit act; it may fill ui's drag fields, which move passes to
 * applyDrag and release clears, ending the session gesture that press opened. Every session change
 * goes through perform, which catches exceptions, tells statusFade_ about the action, and sets or
 * clears notice_. scene polls finished tasks and reads the published session state into one
 * snapshot, and paint also stores what it showed in lastShown_.
 */
#include "app/studio_app.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "app/click_buttons.h"
#include "app/button_tables.h"
#include "app/layout.h"
#include "app/loop_view.h"
#include "app/slider_tables.h"
#include "app/slider_text.h"
#include "app/studio_host.h"
#include "app/timeline_view.h"

namespace oxa {

// ---------------------------------------------------------------------------
// Running operations

void StudioApp::showNotice(std::string text) {
    // The notice holds only while the published message still equals this saved one; scene clears
    // the notice once the message differs.
    noticeOverMessage_ = session.scene()->message;
    notice_ = std::move(text);
}

void StudioApp::perform(const char* busyName, bool setsMessage,
                        const std::function<bool(std::string&)>& op) {
    // For example, "Export" gives "Export: " before an exception's text; a null name gives no
    // prefix.
    const std::string prefix = busyName ? std::string(busyName) + ": " : std::string();
    std::string err;
    bool ok = false;
    try {
        ok = op(err);
    } catch (const std::exception& e) {
        err = prefix + e.what() + " (nothing was lost; the studio keeps running)";
    } catch (...) {
        err = prefix + "unexpected error (nothing was lost; the studio keeps running)";
    }
    // The fade is told even on failure. setText is true only for a successful message-setting
    // operation without a busy name, so an operation that merely starts a background task makes an
    // unchanged old text go.
    statusFade_.actionDone(session.scene()->message, ok && setsMessage && !busyName, clock());
    // On success, a message-setting or background operation clears an earlier notice. A failure
    // with text shows that text. A background operation that fails without text still clears the
    // notice.
    if (ok) {
        if (busyName || setsMessage) notice_.clear();
    } else if (!err.empty()) {
        showNotice(err);
    } else if (busyName) {
        notice_.clear();
    }
}

std::string StudioApp::statusLine(const SessionStatus& status, const SessionScene& published) {
    // The notice wins over the session's text only while the published message is the one it was
    // set over.
    if (!notice_.empty() && published.message == noticeOverMessage_) return notice_;
    // Recording or any named running task counts as busy and keeps the session's text on screen.
    return statusFade_.visible(status.message, status.recording || !status.taskName.empty(), clock());
}

void StudioApp::pollTasks() {
    if (std::optional<std::string> calibrated = audio.takeCalibrationResult(session)) showNotice(*calibrated);
    // Drains every queued outcome; when several ended since the last scene, the last one's notice
    // is the one left.
    while (const std::optional<TaskOutcome> outcome = session.takeTaskOutcome()) {
        if (outcome->ok) notice_.clear();
        else if (outcome->cancelled) showNotice(outcome->name + " cancelled: nothing was changed");
        else showNotice(outcome->name + ": " + outcome->error);
    }
}

// ---------------------------------------------------------------------------
// Reading what to show

StudioScene StudioApp::scene() {
    // Polling first lets outcomes that have just arrived become notices in this same scene.
    pollTasks();
    StudioScene s;
    s.published = session.scene();
    s.status = session.status();
    s.project = s.published->project;
    s.selectedTrack = s.published->selectedTrack;
    s.selectedClipId = s.published->selectedClipId;
    // A notice stands until the session's own message changes.
    if (!notice_.empty() && s.published->message != noticeOverMessage_) notice_.clear();
    // Built after the stale notice is cleared, so a notice never outlives the message it covered.
    s.statusLine = statusLine(s.status, *s.published);
    s.roundTripFrames = session.roundTripLatencyFrames();
    // One level per track of the project just read.
    s.trackLevels = trackLevels(s.project->tracks.size());
    return s;
}

void StudioApp::paint(Canvas& canvas, int clientWidth, int clientHeight) {
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    const StudioScene s = scene();
    // Tracks may have gone since the lanes were scrolled.
    ui.laneScrollPx = std::clamp(ui.laneScrollPx, 0, maxLaneScrollPx(s.project->tracks.size(), clientHeight));
    // Computed after the scroll clamp from the same snapshot, so a later tick compares against
    // exactly what this paint showed.
    lastShown_ = shown(s.status, s.published, s.statusLine, clientWidth, clientHeight);
    // The summaries the session published with the scene: no copy, no lock.
    const PeakTable& peaks = *s.published->peaks;
    // The lambda captures the table by reference, so the source must not outlive this call. An
    // asset with no summary gives null.
    const WaveformSource waveform = [&peaks](const std::string& assetId) -> const PeakStrip* {
        const auto found = peaks.find(assetId);
        return found != peaks.end() ? found->second.get() : nullptr;
    };
    paintStudio(canvas, ui, s, waveform, clientWidth, clientHeight);
}

// ---------------------------------------------------------------------------
// Commands

void StudioApp::toggleRecording() {
    // Reads the session's status afresh. Both starting and stopping go through perform with no
    // busy name.
    if (session.status().recording) {
        perform(nullptr, true, [this](std::string& err) { return session.beginStopRecording(err); });
    } else {
        perform(nullptr, true, [this](std::string& err) { return session.startRecording(err); });
    }
}

void StudioApp::importKaraoke() {
    // With no chooser function, or a cancelled choice, the command does nothing.
    if (!dialogs.chooseImportFile) return;
    const auto source = dialogs.chooseImportFile(window, StudioDialogs::importFolder());
    if (!source) return;
    // Capturing source by reference holds because perform runs op before it returns.
    perform("Import karaoke", true,
            [this, &source](std::string& err) { return session.beginImportKaraoke(*source, err); });
}

void StudioApp::exportMaster() {
    if (!dialogs.chooseExportFile) return;
    const auto target = dialogs.chooseExportFile(window, session.sessionDir() / "export");
    if (!target) return;
    perform("Export", true, [this, &target](std::string& err) { return session.beginExportMaster(*target, err); });
}

void StudioApp::press(int x, int y, int clientWidth, int clientHeight) {
    // Stored so keys act on the size this press saw.
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    // What a press and its drag change is one undo step (release ends it).
    session.beginGesture();
    // A press anywhere closes the key list, and does only that.
    if (ui.helpVisible) {
        ui.helpVisible = false;
        return;
    }
    // The scene also polls task outcomes before the hit tests use it.
    const StudioScene s = scene();

    // 0. Cancel of a background task.
    if (!s.status.taskName.empty() && layout::taskCancelButton(clientWidth, clientHeight).contains(x, y)) {
        session.cancelTask();
        return;
    }

    // 1. View tabs and assistants.
    for (const TabButton& tab : kTabButtons) {
        if (tab.box.contains(x, y)) {
            ui.view = tab.view;
            return;
        }
    }
    for (const AssistantButton& a : kAssistantButtons) {
        if (a.box.contains(x, y)) {
            // a.begin is a member pointer to the session operation that starts the assistant's
            // task.
            perform(a.taskName, true, [this, &a](std::string& err) { return (session.*a.begin)(err); });
            return;
        }
    }

    // 2. Transport row: each button runs its action as its key would.
    for (const TransportButton& button : kTransportButtons) {
        if (button.box.contains(x, y)) {
            runKey(button.action);
            return;
        }
    }
    for (int k = 0; k < layout::kClickButtonCount; ++k) {
        if (!layout::clickButton(k).contains(x, y)) continue;
        // A click button with no toggle still takes the press and does nothing.
        if (const auto toggle = kClickButtons[k].toggle) {
            perform(nullptr, true, [this, toggle](std::string&) {
                (session.*toggle)();
                return true;
            });
        }
        return;
    }

    // 3. Preset buttons, and 4. "Pitch + NR" (hit whether or not they are drawn).
    for (int k = 0; k < layout::kPresetCount; ++k) {
        if (layout::presetHit(k, clientHeight).contains(x, y)) {
            // The name is copied so that the lambda's reference stays valid during perform.
            const std::string name = kPresetNames[k];
            perform(nullptr, true, [this, &s, &name](std::string&) {
                session.applyPreset(s.selectedTrack, name);
                return true;
            });
            return;
        }
    }
    if (layout::pitchNrButton(clientHeight).contains(x, y)) {
        perform("Pitch + NR", true, [this, &s](std::string& err) {
            return session.beginApplyOfflinePitchAndNr(s.selectedTrack, err);
        });
        return;
    }

    // 5. The current view.
    if (pressView(x, y, clientWidth, clientHeight, s)) return;

    // 6. Ruler seek (Arrange only); a drag from here sets the loop.
    if (ui.view == View::Arrange && layout::ruler(clientWidth).contains(x, y)) {
        // Clamped at zero, so a press left of the song's start seeks to its start.
        const double sec = std::max(0.0, layout::timelineSec(x, ui.timeline()));
        perform(nullptr, false, [this, sec](std::string& err) { return session.seekSeconds(sec, err); });
        // The press only seeks; release sets a loop only if dragLoopTo has turned loopDragging on
        // during the drag.
        ui.dragMode = DragMode::LoopRange;
        ui.dragStartX = x;
        ui.dragStartSec = sec;
        ui.loopDragging = false;
        return;
    }

    // 7. Effect sliders: the value changes when the mouse moves.
    if (!s.project->tracks.empty()) {
        for (int k = 0; k < layout::kFxSliderCount; ++k) {
            if (layout::fxSliderHit(k, clientHeight).contains(x, y)) {
                ui.dragMode = DragMode::FxSlider;
                ui.dragTrack = static_cast<int>(s.selectedTrack);
                ui.fxParam = k;
                return;
            }
        }
    }
}

// The track toggles in their painted order (kTrackToggleButtons).
void StudioApp::toggleTrack(int k, std::size_t i) {
    // k indexes kTrackToggleButtons, and flip is called with the track index. No message is set.
    perform(nullptr, false, [this, k, i](std::string&) {
        (session.*kTrackToggleButtons[k].flip)(i);
        return true;
    });
}

bool StudioApp::pressView(int x, int y, int clientWidth, int clientHeight, const StudioScene& s) {
    const std::vector<Track>& tracks = s.project->tracks;
    const auto selectTrack = [this](std::size_t i) {
        perform(nullptr, false, [this, i](std::string&) {
            session.setSelectedTrack(i);
            return true;
        });
    };

    switch (ui.view) {
    case View::MixDesk: {
        // Clamped first, since the track count or the width may have changed since the last
        // scroll.
        ui.mixScrollPx = std::clamp(ui.mixScrollPx, 0, maxMixScrollPx(tracks.size(), clientWidth));
        if (maxMixScrollPx(tracks.size(), clientWidth) > 0 &&
            layout::mixScrollTrack(clientWidth, clientHeight).contains(x, y)) {
            // As the timeline's bar: a press beside the thumb first brings its middle under the pointer.
            const layout::Box thumb = mixThumb(ui, clientWidth, clientHeight, tracks.size());
            const layout::Box bar = layout::mixScrollTrack(clientWidth, clientHeight);
            // The content is at least the client width, so the ratio of content to bar never drops
            // below the client width over the bar width.
            const double content = std::max(layout::mixDeskWidth(tracks.size()), clientWidth);
            if (x < thumb.left || x >= thumb.right) {
                // Thumb 100..140 (middle 120), press at x = 200, bar 500 px, content 1500 px: the
                // scroll grows by 80 × 1500 / 500 = 240 px, truncated toward zero.
                ui.mixScrollPx += static_cast<int>((x - (thumb.left + thumb.right) / 2) * content / bar.width());
                clampTimeline();
            }
            ui.dragMode = DragMode::ScrollMixDesk;
            ui.dragStartX = x;
            // dragStartSec is reused here to hold pixels, not seconds.
            ui.dragStartSec = ui.mixScrollPx;
            // For example, 1500 / 500 gives 3 strip pixels per bar pixel. The max guards against a
            // zero-width bar.
            ui.dragLengthSec = content / std::max(1, bar.width()); // strip pixels per pixel of the bar
            return true;
        }
        const int scroll = ui.mixScrollPx;
        // For each strip in turn, the toggles are tested first, then the fader, the pan and the
        // strip body.
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            for (int k = 0; k < layout::kTrackToggles; ++k) {
                if (layout::mixToggle(i, k, scroll).contains(x, y)) {
                    toggleTrack(k, i);
                    return true;
                }
            }
            if (layout::mixFaderHit(i, clientHeight, scroll).contains(x, y)) {
                ui.dragMode = DragMode::MixFader;
                ui.dragTrack = static_cast<int>(i);
                // The mix fader and pan take their value at the press itself; the Arrange ones
                // wait for movement.
                applyDrag(x, y);
                return true;
            }
            if (layout::mixPanHit(i, clientHeight, scroll).contains(x, y)) {
                ui.dragMode = DragMode::MixPan;
                ui.dragTrack = static_cast<int>(i);
                applyDrag(x, y);
                return true;
            }
            if (layout::mixStrip(i, clientHeight, scroll).contains(x, y)) {
                selectTrack(i);
                return true;
            }
        }
        return false;
    }

    case View::Arrange: return pressTimeline(x, y, clientWidth, clientHeight, s);

    case View::Master:
        for (int k = 0; k < layout::kMasterSliderCount; ++k) {
            if (layout::masterSliderHit(k).contains(x, y)) {
                ui.masterParam = k;
                ui.dragMode = DragMode::MasterSlider;
                // The master slider's value also follows the press at once.
                applyDrag(x, y);
                return true;
            }
        }
        if (layout::masterCalibrateButton().contains(x, y)) {
            // About 1.5 s of clicks; pollTasks shows the measurement.
            std::string message;
            // beginCalibration fills message, which shows at once; pollTasks later replaces it
            // with the measurement.
            audio.beginCalibration(message);
            showNotice(message);
            return true;
        }
        return false;
    }
    return false;
}

// The Arrange view: the corner buttons, the scroll bars, then the headers
// and clips of the lanes in view.
bool StudioApp::pressTimeline(int x, int y, int clientWidth, int clientHeight, const StudioScene& s) {
    const std::vector<Track>& tracks = s.project->tracks;
    // The song's end bounds Fit, the scroll extent and clampView.
    const double endSec = songEndSec(*s.project, s.status.durationSec);
    if (layout::fitButton().contains(x, y)) {
        fitSong(ui, clientWidth, endSec);
        return true;
    }
    if (layout::followButton().contains(x, y)) {
        ui.follow = !ui.follow;
        return true;
    }
    if (layout::loopButton().contains(x, y)) {
        perform(nullptr, true, [this](std::string& err) { return session.toggleLoop(err); });
        return true;
    }
    if (layout::hScrollTrack(clientWidth, clientHeight).contains(x, y)) {
        // A press beside the thumb first brings the thumb's middle under the pointer.
        const layout::Box thumb = timelineThumb(ui, clientWidth, clientHeight, endSec);
        const layout::Box track = layout::hScrollTrack(clientWidth, clientHeight);
        const double extent = scrollExtentSec(ui, clientWidth, endSec);
        if (x < thumb.left || x >= thumb.right) {
            // The same centring as on the Mix desk, in seconds. For example, 60 px past the middle
            // on a 600 px bar with a 120 s extent scrolls 12 s.
            ui.scrollSec += static_cast<double>(x - (thumb.left + thumb.right) / 2) * extent / track.width();
            clampView(ui, clientWidth, clientHeight, endSec, tracks.size());
        }
        ui.dragMode = DragMode::ScrollTimeline;
        ui.dragStartX = x;
        ui.dragStartSec = ui.scrollSec;
        // The extent in seconds per bar pixel; applyDrag multiplies it by the pointer's travel.
        ui.dragLengthSec = extent / std::max(1, track.width()); // seconds per pixel of the bar
        return true;
    }
    if (layout::vScrollTrack(clientWidth, clientHeight).contains(x, y)) {
        const layout::Box thumb = lanesThumb(ui, clientWidth, clientHeight, tracks.size());
        const layout::Box track = layout::vScrollTrack(clientWidth, clientHeight);
        // The content is at least the viewport height, so when the lanes all fit, the ratio is no
        // more than one.
        const double content = std::max(lanesHeight(tracks.size()), laneViewHeight(clientHeight));
        if (y < thumb.top || y >= thumb.bottom) {
            ui.laneScrollPx += static_cast<int>((y - (thumb.top + thumb.bottom) / 2) * content / track.height());
            clampView(ui, clientWidth, clientHeight, endSec, tracks.size());
        }
        ui.dragMode = DragMode::ScrollLanes;
        ui.dragStartY = y;
        ui.dragStartSec = ui.laneScrollPx;
        // dragStartSec again holds pixels: here the lane scroll at the press.
        ui.dragLengthSec = content / std::max(1, track.height()); // lane pixels per pixel of the bar
        return true;
    }
    // Headers and lanes react only where they show.
    if (!layout::laneViewport(clientWidth, clientHeight).contains(std::max(x, layout::kTimelineLeft), y)) return false;

    const int scroll = ui.laneScrollPx;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // For each track: delete, then toggles, fader, pan and header, then the clips.
        if (layout::trackDeleteButton(i, scroll).contains(x, y)) {
            removeTrackAsked(i);
            return true;
        }
        for (int k = 0; k < layout::kTrackToggles; ++k) {
            if (layout::arrangeToggle(i, k, scroll).contains(x, y)) {
                toggleTrack(k, i);
                return true;
            }
        }
        if (layout::arrangeFaderHit(i, scroll).contains(x, y)) {
            ui.dragMode = DragMode::ArrangeFader;
            ui.dragTrack = static_cast<int>(i);
            return true;
        }
        if (layout::arrangePanHit(i, scroll).contains(x, y)) {
            ui.dragMode = DragMode::ArrangePan;
            ui.dragTrack = static_cast<int>(i);
            return true;
        }
        if (layout::trackHeaderHit(i, scroll).contains(x, y)) {
            perform(nullptr, false, [this, i](std::string&) {
                session.setSelectedTrack(i);
                return true;
            });
            return true;
        }
        // Presses in the header column never reach the clips.
        if (x < layout::kTimelineLeft) continue;
        const layout::Timeline view = ui.timeline();
        for (const Clip& clip : tracks[i].clips) {
            const layout::Box box = layout::clipBox(i, clip.timelineStartSec, clip.lengthSec, view);
            if (!box.contains(x, y)) continue;
            // The id is copied because the lambda captures it by reference.
            const std::string clipId = clip.id;
            // Selection runs through perform; the drag state below is set whatever selectClip
            // returns.
            perform(nullptr, false, [this, i, &clipId](std::string&) { return session.selectClip(i, clipId); });
            ui.dragTrack = static_cast<int>(i);
            ui.dragClipId = clipId;
            ui.dragStartSec = clip.timelineStartSec;
            ui.dragSourceOffsetSec = clip.sourceOffsetSec;
            ui.dragLengthSec = clip.lengthSec;
            ui.dragStartX = x;
            const int x1 = layout::clipEndX(clip.timelineStartSec, clip.lengthSec, view);
            // The start edge is tested first, so on a clip narrower than two grab widths it wins
            // over the end edge.
            if (x <= box.left + layout::kClipEdgeGrabPx) ui.dragMode = DragMode::TrimClipStart;
            else if (x >= x1 - layout::kClipEdgeGrabPx) ui.dragMode = DragMode::TrimClipEnd;
            else ui.dragMode = DragMode::MoveClip;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Drags

bool StudioApp::move(int x, int y) {
    // Without a running drag, movement changes nothing and reports false.
    if (ui.dragMode == DragMode::None) return false;
    applyDrag(x, y);
    return true;
}

void StudioApp::release() {
    // A loop is set only if the drag actually turned into a loop drag; a plain ruler press just
    // sought.
    if (ui.dragMode == DragMode::LoopRange && ui.loopDragging) {
        const double from = ui.dragStartSec, to = ui.loopDragEndSec;
        perform(nullptr, true, [this, from, to](std::string& err) { return session.setLoopRange(from, to, err); });
    }
    ui.loopDragging = false;
    ui.dragMode = DragMode::None;
    // Closes the undo step that press opened with beginGesture, so the whole drag undoes as one.
    session.endGesture();
}

void StudioApp::applyDrag(int x, int y) {
    // A negative dragTrack becomes track 0.
    const std::size_t track = static_cast<std::size_t>(std::max(0, ui.dragTrack));
    // d is the pointer's travel since the press, in seconds: 50 px at 100 px/s gives 0.5 s.
    const double d = static_cast<double>(x - ui.dragStartX) / ui.pxPerSec;
    const int scroll = ui.laneScrollPx;

    std::function<bool(std::string&)> op;
    switch (ui.dragMode) {
    case DragMode::None: return;
    case DragMode::ScrollTimeline:
        // The new position is computed from the press-time values, so repeated moves do not
        // accumulate rounding.
        ui.scrollSec = ui.dragStartSec + (x - ui.dragStartX) * ui.dragLengthSec;
        clampTimeline();
        return;
    case DragMode::ScrollMixDesk:
        ui.mixScrollPx = static_cast<int>(ui.dragStartSec + (x - ui.dragStartX) * ui.dragLengthSec);
        clampTimeline();
        return;
    case DragMode::ScrollLanes:
        ui.laneScrollPx = static_cast<int>(ui.dragStartSec + (y - ui.dragStartY) * ui.dragLengthSec);
        clampTimeline();
        return;
    case DragMode::MoveClip: dragClipTo(y, std::max(0.0, ui.dragStartSec + d)); return;
    case DragMode::LoopRange: dragLoopTo(ui, x); return;
    case DragMode::TrimClipStart:
        // The lambdas capture locals by reference, which holds because perform calls them before
        // applyDrag returns.
        op = [&](std::string&) {
            // Each step re-selects the clip by id, since a move can select another.
            session.selectClip(track, ui.dragClipId);
            // From the press-time values: with d = 0.5, offset 2 and length 3, the result is
            // offset 2.5, length 2.5, and the start moves 0.5 s later. The length never goes below
            // 0.05 s.
            session.trimSelectedClip(std::max(0.0, ui.dragSourceOffsetSec + d), std::max(0.05, ui.dragLengthSec - d));
            session.moveSelectedClip(std::max(0.0, ui.dragStartSec + d));
            return true;
        };
        break;
    case DragMode::TrimClipEnd:
        op = [&](std::string&) {
            session.selectClip(track, ui.dragClipId);
            // Only the length follows the pointer; the offset stays as it was at the press.
            session.trimSelectedClip(ui.dragSourceOffsetSec, std::max(0.05, ui.dragLengthSec + d));
            return true;
        };
        break;
    case DragMode::ArrangeFader:
        op = [&](std::string&) {
            // The pointer's x on this track's header fader maps into the fader's dB range.
            session.setTrackVolume(track, layout::sliderValueAt(x, layout::arrangeFaderTrack(track, scroll),
                                                                 kFaderRangeDb.min, kFaderRangeDb.max));
            return true;
        };
        break;
    case DragMode::ArrangePan:
        op = [&](std::string&) {
            const layout::Box pan = layout::arrangePanTrack(track, scroll);
            session.setTrackPan(track, layout::sliderValueAt(x, pan, kPanRange.min, kPanRange.max));
            return true;
        };
        break;
    case DragMode::FxSlider:
        op = [&](std::string&) {
            // An out-of-range slider index does nothing and still counts as success.
            if (ui.fxParam < 0 || ui.fxParam >= layout::kFxSliderCount) return true;
            // The project is read afresh at each step, since its tracks may have changed during
            // the drag.
            const std::shared_ptr<const Project> project = session.scene()->project;
            if (track >= project->tracks.size()) return true;
            const FxSliderRow& range = kFxSliders[ui.fxParam];
            const float value =
                layout::sliderValueAt(x, layout::fxSliderTrack(ui.fxParam, clientHeight_), range.min, range.max);
            session.setTrackFx(track, withSlider(project->tracks[track].fx, range, value)); // brings a switched-out unit in
            return true;
        };
        break;
    case DragMode::MixFader:
        op = [&](std::string&) {
            const layout::Box fader = layout::mixFaderTrack(track, clientHeight_, ui.mixScrollPx);
            // The mix fader is vertical, so its value follows y, not x.
            session.setTrackVolume(track, layout::sliderValueAtY(y, fader, kFaderRangeDb.min, kFaderRangeDb.max));
            return true;
        };
        break;
    case DragMode::MixPan:
        op = [&](std::string&) {
            const layout::Box pan = layout::mixPanTrack(track, clientHeight_, ui.mixScrollPx);
            session.setTrackPan(track, layout::sliderValueAt(x, pan, kPanRange.min, kPanRange.max));
            return true;
        };
        break;
    case DragMode::MasterSlider:
        op = [&](std::string&) {
            if (ui.masterParam < 0 || ui.masterParam >= layout::kMasterSliderCount) return true;
            // Copies the master settings, changes the one field, and sets the whole record.
            MasterSettings master = session.scene()->project->master;
            const MasterSliderRow& range = kMasterSliders[ui.masterParam];
            master.*range.field = layout::sliderValueAt(x, layout::masterSliderTrack(ui.masterParam), range.min, range.max);
            session.setMaster(master);
            return true;
        };
        break;
    }
    // Every drag operation runs without a message or a busy name, so an earlier notice stays and
    // the fade hides an unchanged old text.
    perform(nullptr, false, op);
}

} // namespace oxa
