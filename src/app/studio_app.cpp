#include "app/studio_app.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "app/layout.h"
#include "app/slider_tables.h"
#include "app/studio_host.h"

namespace oxa {

namespace {

float clamp01(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// The assistant row in its drawn order, with the names the status line uses
// while one runs.
struct Assistant {
    const char* name;
    bool (Session::*run)(std::string&);
};

constexpr Assistant kAssistants[layout::kAssistantCount] = {
    {"Auto Tune", &Session::beginAutoTune},   {"Auto Mix", &Session::beginAutoMix},
    {"Auto Tempo", &Session::beginAutoTempo}, {"Auto Sing", &Session::beginAutoSing},
    {"Auto Master", &Session::beginAutoMaster},
};

} // namespace

// ---------------------------------------------------------------------------
// Running operations

void StudioApp::showNotice(std::string text) {
    noticeOverMessage_ = session.scene()->message;
    notice_ = std::move(text);
}

void StudioApp::perform(const char* busyName, bool setsMessage,
                        const std::function<bool(std::string&)>& op) {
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
    if (ok) {
        if (busyName || setsMessage) notice_.clear();
    } else if (!err.empty()) {
        showNotice(err);
    } else if (busyName) {
        notice_.clear();
    }
}

void StudioApp::pollTasks() {
    while (const std::optional<TaskOutcome> outcome = session.takeTaskOutcome()) {
        if (outcome->ok) notice_.clear();
        else if (outcome->cancelled) showNotice(outcome->name + " cancelled: nothing was changed");
        else showNotice(outcome->name + ": " + outcome->error);
    }
}

// ---------------------------------------------------------------------------
// Reading what to show

StudioScene StudioApp::scene() {
    pollTasks();
    StudioScene s;
    s.published = session.scene();
    s.status = session.status();
    s.project = s.published->project;
    s.selectedTrack = s.published->selectedTrack;
    s.selectedClipId = s.published->selectedClipId;
    // A notice stands until the session's own message changes.
    if (!notice_.empty() && s.published->message != noticeOverMessage_) notice_.clear();
    s.statusLine = notice_.empty() ? s.status.message : notice_;
    return s;
}

void StudioApp::paint(Canvas& canvas, int clientWidth, int clientHeight) {
    const StudioScene s = scene();
    // The summaries the session published with the scene: no copy, no lock.
    const PeakTable& peaks = *s.published->peaks;
    const WaveformSource waveform = [&peaks](const std::string& assetId) -> const PeakStrip* {
        const auto found = peaks.find(assetId);
        return found != peaks.end() ? found->second.get() : nullptr;
    };
    paintStudio(canvas, ui, s, waveform, clientWidth, clientHeight);
}

// ---------------------------------------------------------------------------
// Commands

void StudioApp::toggleRecording() {
    if (session.status().recording) {
        perform(nullptr, true, [this](std::string& err) { return session.beginStopRecording(err); });
    } else {
        perform(nullptr, true, [this](std::string& err) { return session.startRecording(err); });
    }
}

void StudioApp::importKaraoke() {
    if (!dialogs.chooseImportFile) return;
    const auto source = dialogs.chooseImportFile(window);
    if (!source) return;
    perform("Import karaoke", true,
            [this, &source](std::string& err) { return session.beginImportKaraoke(*source, err); });
}

void StudioApp::exportMaster() {
    if (!dialogs.chooseExportFile) return;
    const auto target = dialogs.chooseExportFile(window);
    if (!target) return;
    perform("Export", true, [this, &target](std::string& err) { return session.beginExportMaster(*target, err); });
}

void StudioApp::press(int x, int y, int clientWidth, int clientHeight) {
    // What a press and its drag change is one undo step (release ends it).
    session.beginGesture();
    const StudioScene s = scene();

    // 0. Cancel of a background task.
    if (!s.status.taskName.empty() && layout::taskCancelButton(clientWidth, clientHeight).contains(x, y)) {
        session.cancelTask();
        return;
    }

    // 1. View tabs and assistants.
    for (int k = 0; k < layout::kTabCount; ++k) {
        if (layout::tabButton(k).contains(x, y)) {
            ui.view = static_cast<View>(k);
            return;
        }
    }
    for (int k = 0; k < layout::kAssistantCount; ++k) {
        if (layout::assistantButton(k).contains(x, y)) {
            const Assistant& a = kAssistants[k];
            perform(a.name, true, [this, &a](std::string& err) { return (session.*a.run)(err); });
            return;
        }
    }

    // 2. Transport row.
    for (int k = 0; k < layout::kTransportCount; ++k) {
        if (!layout::transportButton(k).contains(x, y)) continue;
        switch (k) {
        case 0: toggleRecording(); break;
        case 1: perform(nullptr, true, [this](std::string&) { return session.startPlayback(); }); break;
        case 2: perform(nullptr, true, [this](std::string&) { session.stopPlayback(); return true; }); break;
        case 3: importKaraoke(); break;
        case 4: perform(nullptr, true, [this](std::string&) { session.addVocalTrack(); return true; }); break;
        case 5: perform(nullptr, true, [this](std::string&) { return session.splitAtPlayhead(); }); break;
        case 6: perform(nullptr, true, [this](std::string& err) { return session.save(err); }); break;
        case 7: exportMaster(); break;
        }
        return;
    }

    // 3. Preset buttons, and 4. "Pitch + NR" (hit whether or not they are drawn).
    for (int k = 0; k < layout::kPresetCount; ++k) {
        if (layout::presetHit(k, clientHeight).contains(x, y)) {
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

    // 6. Ruler seek (Arrange only).
    if (ui.view == View::Arrange && layout::ruler(clientWidth).contains(x, y)) {
        const double sec = static_cast<double>(x - layout::kTimelineLeft) / ui.pxPerSec;
        perform(nullptr, false, [this, sec](std::string&) {
            session.seekSeconds(sec);
            return true;
        });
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

bool StudioApp::pressView(int x, int y, int clientWidth, int clientHeight, const StudioScene& s) {
    (void)clientWidth;
    const std::vector<Track>& tracks = s.project->tracks;
    const auto toggle = [this](int k, std::size_t i) {
        perform(nullptr, false, [this, k, i](std::string&) {
            if (k == 0) session.toggleMute(i);
            else if (k == 1) session.toggleSolo(i);
            else session.armTrack(i);
            return true;
        });
    };
    const auto selectTrack = [this](std::size_t i) {
        perform(nullptr, false, [this, i](std::string&) {
            session.setSelectedTrack(i);
            return true;
        });
    };

    switch (ui.view) {
    case View::MixDesk:
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                if (layout::mixToggle(i, k).contains(x, y)) {
                    toggle(k, i);
                    return true;
                }
            }
            if (layout::mixFaderHit(i, clientHeight).contains(x, y)) {
                ui.dragMode = DragMode::MixFader;
                ui.dragTrack = static_cast<int>(i);
                ui.dragStartSec = layout::kMixFaderTop;
                ui.dragLengthSec = layout::mixFaderHeight(clientHeight);
                applyDrag(x, y);
                return true;
            }
            if (layout::mixPanHit(i, clientHeight).contains(x, y)) {
                ui.dragMode = DragMode::MixPan;
                ui.dragTrack = static_cast<int>(i);
                applyDrag(x, y);
                return true;
            }
            if (layout::mixStrip(i, clientHeight).contains(x, y)) {
                selectTrack(i);
                return true;
            }
        }
        return false;

    case View::Arrange:
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                if (layout::arrangeToggle(i, k).contains(x, y)) {
                    toggle(k, i);
                    return true;
                }
            }
            if (layout::arrangeFaderHit(i).contains(x, y)) {
                ui.dragMode = DragMode::ArrangeFader;
                ui.dragTrack = static_cast<int>(i);
                return true;
            }
            if (layout::arrangePanHit(i).contains(x, y)) {
                ui.dragMode = DragMode::ArrangePan;
                ui.dragTrack = static_cast<int>(i);
                return true;
            }
            if (layout::trackHeaderHit(i).contains(x, y)) {
                selectTrack(i);
                return true;
            }
            for (const Clip& clip : tracks[i].clips) {
                const layout::Box box = layout::clipBox(i, clip.timelineStartSec, clip.lengthSec, ui.pxPerSec);
                if (!box.contains(x, y)) continue;
                const std::string clipId = clip.id;
                perform(nullptr, false, [this, i, &clipId](std::string&) { return session.selectClip(i, clipId); });
                ui.dragTrack = static_cast<int>(i);
                ui.dragClipId = clipId;
                ui.dragStartSec = clip.timelineStartSec;
                ui.dragSourceOffsetSec = clip.sourceOffsetSec;
                ui.dragLengthSec = clip.lengthSec;
                ui.dragStartX = x;
                const int x1 = layout::clipEndX(clip.timelineStartSec, clip.lengthSec, ui.pxPerSec);
                if (x <= box.left + layout::kClipEdgeGrabPx) ui.dragMode = DragMode::TrimClipStart;
                else if (x >= x1 - layout::kClipEdgeGrabPx) ui.dragMode = DragMode::TrimClipEnd;
                else ui.dragMode = DragMode::MoveClip;
                return true;
            }
        }
        return false;

    case View::Master:
        for (int k = 0; k < layout::kMasterSliderCount; ++k) {
            if (layout::masterSliderHit(k).contains(x, y)) {
                ui.masterParam = k;
                ui.dragMode = DragMode::MasterSlider;
                applyDrag(x, y);
                return true;
            }
        }
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Drags

bool StudioApp::move(int x, int y) {
    if (ui.dragMode == DragMode::None) return false;
    applyDrag(x, y);
    return true;
}

void StudioApp::release() {
    ui.dragMode = DragMode::None;
    session.endGesture();
}

void StudioApp::applyDrag(int x, int y) {
    const std::size_t track = static_cast<std::size_t>(std::max(0, ui.dragTrack));
    const double d = static_cast<double>(x - ui.dragStartX) / ui.pxPerSec;
    const float g = static_cast<float>(x - 110) / 56.0f; // Arrange fader and pan

    std::function<bool(std::string&)> op;
    switch (ui.dragMode) {
    case DragMode::None: return;
    case DragMode::MoveClip:
        op = [&](std::string&) {
            session.selectClip(track, ui.dragClipId);
            session.moveSelectedClip(std::max(0.0, ui.dragStartSec + d));
            return true;
        };
        break;
    case DragMode::TrimClipStart:
        op = [&](std::string&) {
            session.selectClip(track, ui.dragClipId);
            session.trimSelectedClip(std::max(0.0, ui.dragSourceOffsetSec + d), std::max(0.05, ui.dragLengthSec - d));
            session.moveSelectedClip(std::max(0.0, ui.dragStartSec + d));
            return true;
        };
        break;
    case DragMode::TrimClipEnd:
        op = [&](std::string&) {
            session.selectClip(track, ui.dragClipId);
            session.trimSelectedClip(ui.dragSourceOffsetSec, std::max(0.05, ui.dragLengthSec + d));
            return true;
        };
        break;
    case DragMode::ArrangeFader:
        op = [&](std::string&) {
            session.setTrackVolume(track, g < 0.0f ? -24.0f : 36.0f * std::min(g, 1.0f) - 24.0f);
            return true;
        };
        break;
    case DragMode::ArrangePan:
        op = [&](std::string&) {
            session.setTrackPan(track, g < 0.0f ? -1.0f : 2.0f * std::min(g, 1.0f) - 1.0f);
            return true;
        };
        break;
    case DragMode::FxSlider:
        op = [&](std::string&) {
            if (ui.fxParam < 0 || ui.fxParam >= layout::kFxSliderCount) return true;
            const std::shared_ptr<const Project> project = session.scene()->project;
            if (track >= project->tracks.size()) return true;
            dsp::EffectParams fx = project->tracks[track].fx;
            const FxSliderSpec& range = kFxSliders[ui.fxParam];
            const float h = clamp01(static_cast<float>(x - 16 - 210 * (ui.fxParam % 4)) / 180.0f);
            fx.*range.field = range.min + h * (range.max - range.min);
            session.setTrackFx(track, fx);
            return true;
        };
        break;
    case DragMode::MixFader:
        op = [&](std::string&) {
            const double top = ui.dragStartSec;
            const double height = std::max(1.0, ui.dragLengthSec);
            const double gy = (y - top) / height;
            session.setTrackVolume(track, gy < 0.0 ? 12.0f
                                                   : static_cast<float>(36.0 * (1.0 - std::min(gy, 1.0)) - 24.0));
            return true;
        };
        break;
    case DragMode::MixPan:
        op = [&](std::string&) {
            const float gp = clamp01(static_cast<float>(x - 108 * ui.dragTrack - 28) / 80.0f);
            session.setTrackPan(track, 2.0f * gp - 1.0f);
            return true;
        };
        break;
    case DragMode::MasterSlider:
        op = [&](std::string&) {
            if (ui.masterParam < 0 || ui.masterParam >= layout::kMasterSliderCount) return true;
            MasterSettings master = session.scene()->project->master;
            const MasterSliderSpec& range = kMasterSliders[ui.masterParam];
            const float gm = clamp01(static_cast<float>(x - 40 - 420 * (ui.masterParam % 2)) / 360.0f);
            master.*range.field = range.min + gm * (range.max - range.min);
            session.setMaster(master);
            return true;
        };
        break;
    }
    perform(nullptr, false, op);
}

// ---------------------------------------------------------------------------
// Wheel and keys

void StudioApp::wheel(int delta) {
    if (delta > 0) ui.pxPerSec = std::min(kMaxPxPerSec, ui.pxPerSec * kWheelZoomStep);
    else ui.pxPerSec = std::max(kMinPxPerSec, ui.pxPerSec / kWheelZoomStep);
}

void StudioApp::key(int keyCode) {
    switch (keyCode) {
    case keys::escape: session.cancelTask(); break;
    case keys::space:
        if (session.status().playing) {
            perform(nullptr, true, [this](std::string&) { session.stopPlayback(); return true; });
        } else {
            perform(nullptr, true, [this](std::string&) { return session.startPlayback(); });
        }
        break;
    case keys::home:
        perform(nullptr, false, [this](std::string&) { session.seekSeconds(0.0); return true; });
        break;
    case keys::del:
        perform(nullptr, true, [this](std::string&) { return session.deleteSelectedClip(); });
        break;
    case keys::r: toggleRecording(); break;
    case keys::s:
        perform(nullptr, true, [this](std::string&) { return session.splitAtPlayhead(); });
        break;
    default: break;
    }
}

} // namespace oxa
