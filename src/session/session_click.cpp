// The metronome and the count-in: the click settings in the project, and the
// bar of clicks REC plays before a take.
//
// A count-in less than a bar from 0 starts before 0: the transport runs from
// a negative frame, where the backing is silent, so every count-in is a full
// bar of the song's beats.
#include "session/session.h"

#include <algorithm>

#include "base/number_text.h"
#include "engine/metronome.h"
#include "project/finite_settings.h"

namespace oxa {

void Session::setClickLocked(const ClickSettings& click, const std::string& step) {
    project_.click = click;
    EngineCommand command;
    command.kind = EngineCommand::Kind::Click;
    command.on = click.metronomeOn;
    command.value = click.levelDb;
    sendLocked(command);
    projectDirty_ = true;
    publishSceneLocked();
    recordStepLocked(step);
}

void Session::toggleMetronome() {
    std::lock_guard lock(mutex_);
    ClickSettings click = project_.click;
    click.metronomeOn = !click.metronomeOn;
    statusText_ = click.metronomeOn ? "Click on" : "Click off";
    setClickLocked(click, click.metronomeOn ? "click on" : "click off");
}

void Session::toggleCountIn() {
    std::lock_guard lock(mutex_);
    ClickSettings click = project_.click;
    click.countInOn = !click.countInOn;
    statusText_ = click.countInOn ? "Count-in on: REC plays one bar of clicks first" : "Count-in off";
    setClickLocked(click, click.countInOn ? "count-in on" : "count-in off");
}

void Session::setClickLevelDb(float levelDb) {
    Project levels;
    levels.click.levelDb = levelDb;
    makeSettingsFinite(levels); // NaN → the default level
    const float wantedDb = std::clamp(levels.click.levelDb, -60.0f, 0.0f);
    std::lock_guard lock(mutex_);
    if (wantedDb == project_.click.levelDb) return;
    ClickSettings click = project_.click;
    click.levelDb = wantedDb;
    statusText_ = "Click level " + fixedText(click.levelDb, 1) + " dB";
    setClickLocked(click, "click level");
}

void Session::startCountInLocked() {
    recordFromFrame_.store(Metronome::kNoFrame);
    // During playback REC starts the take where the music is: no jump back.
    if (!project_.click.countInOn || playing_.load()) return;
    const std::int64_t countInStart = recordRequestFrame_ - Metronome::barFramesAt(sampleRate_, project_.tempoBpm);
    recordFromFrame_.store(recordRequestFrame_);
    seekRequest_.store(countInStart);
    playhead_.store(countInStart);
}

} // namespace oxa
