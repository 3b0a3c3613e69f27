// Track headers (rename, remove) and clips dragged across lanes.
#include "app/studio_app.h"

#include <algorithm>
#include <cmath>

#include "app/layout.h"

namespace oxa {

void StudioApp::renameTrackAsked(std::size_t track) {
    const std::shared_ptr<const SessionScene> published = session.scene();
    if (track >= published->project->tracks.size() || !dialogs.askTrackName) return;
    const std::string current = published->project->tracks[track].name;
    const std::optional<std::string> name = dialogs.askTrackName(window, current);
    if (!name) return;
    perform(nullptr, true, [this, track, &name](std::string&) { return session.renameTrack(track, *name); });
}

void StudioApp::removeTrackAsked(std::size_t track) {
    const std::shared_ptr<const SessionScene> published = session.scene();
    if (track >= published->project->tracks.size()) return;
    const Track& t = published->project->tracks[track];
    // An empty track goes at once; one with clips only when the user says so
    // (undo brings either back).
    if (!t.clips.empty()) {
        const std::string question = "Delete the track \"" + t.name + "\" and its " + std::to_string(t.clips.size()) +
                                     (t.clips.size() == 1 ? " clip?" : " clips?") +
                                     " The audio files stay in the session.";
        if (!dialogs.confirm || !dialogs.confirm(window, question)) return;
    }
    perform(nullptr, true, [this, track](std::string&) { return session.removeTrack(track); });
}

void StudioApp::dragClipTo(int y, double startSec) {
    const std::size_t count = session.scene()->project->tracks.size();
    if (count == 0 || ui.dragTrack < 0) return;
    // The lane under the pointer, held to the first and last lane.
    const int row = static_cast<int>(std::floor(static_cast<double>(y + ui.laneScrollPx - layout::kRulerBottom) /
                                                layout::kLaneHeight));
    const std::size_t under = static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(count) - 1));
    const std::size_t from = static_cast<std::size_t>(ui.dragTrack);
    perform(nullptr, false, [&](std::string&) {
        session.selectClip(from, ui.dragClipId);
        // A lane the clip may not go to (a vocal clip over the music track)
        // leaves it on its own lane, still following the pointer in time.
        if (under != from && session.moveSelectedClipToTrack(under, startSec)) {
            ui.dragTrack = static_cast<int>(under);
            return true;
        }
        session.moveSelectedClip(startSec);
        return true;
    });
}

} // namespace oxa
