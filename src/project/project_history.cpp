/*
 * Keeps the undo history's states together with an estimate of their memory. shareState builds
 * each state from a Project, reusing a neighbouring state's shell, asset list and tracks wherever
 * they compare equal, so equal parts become one shared object. ownBytes charges a state only for
 * the parts whose pointers differ from the state before it. ownBytes_ keeps that figure per state,
 * so bytes_ stays their sum as states are pushed, cut, amended, dropped from the front or
 * rewritten by moveAsset. record and amend compare against current() first, so an unchanged
 * project never adds a step.
 */
#include "project/project_history.h"

#include <algorithm>
#include <map>

namespace oxa {

namespace {

// Copies every Project field except tracks and assets, the same fields sameShell compares; a field
// added to Project has to go into both, or toProject loses it and holds ignores it.
Project shellOf(const Project& project) {
    Project shell;
    shell.version = project.version;
    shell.name = project.name;
    shell.sampleRate = project.sampleRate;
    shell.tempoBpm = project.tempoBpm;
    shell.master = project.master;
    shell.song = project.song;
    shell.click = project.click;
    shell.loopStartSec = project.loopStartSec;
    shell.loopEndSec = project.loopEndSec;
    shell.loopOn = project.loopOn;
    return shell;
}

bool sameShell(const Project& shell, const Project& project) {
    return shell.version == project.version && shell.name == project.name &&
           shell.sampleRate == project.sampleRate && shell.tempoBpm == project.tempoBpm &&
           shell.master == project.master && shell.song == project.song &&
           shell.click == project.click && shell.loopStartSec == project.loopStartSec && shell.loopEndSec == project.loopEndSec &&
           shell.loopOn == project.loopOn;
}

std::size_t approxBytes(const Track& track) {
    // The clip vector counts by capacity rather than size, since reserved slots hold memory too;
    // string sizes stand in for their heap use, and the effect parameters count only within
    // sizeof(Track).
    std::size_t bytes = sizeof(Track) + track.id.size() + track.name.size() + track.clips.capacity() * sizeof(Clip);
    for (const Clip& clip : track.clips) bytes += clip.id.size() + clip.assetId.size();
    return bytes;
}

std::size_t approxBytes(const std::vector<AssetRef>& assets) {
    std::size_t bytes = sizeof(assets) + assets.capacity() * sizeof(AssetRef);
    for (const AssetRef& asset : assets) bytes += asset.id.size() + asset.relativePath.size() + asset.role.size();
    return bytes;
}

// What `state` holds that `before` (when given) does not share.
std::size_t ownBytes(const ProjectState& state, const ProjectState* before) {
    // Sharing is judged by pointer, not by value: a part counts as shared only when before holds
    // the very same object, as shareState and moveAsset arrange. The vector of track pointers is
    // never shared, so it is always charged.
    std::size_t bytes = sizeof(ProjectState) + state.tracks.capacity() * sizeof(state.tracks[0]);
    if (!before || state.shell != before->shell) bytes += sizeof(Project) + state.shell->name.size();
    if (!before || state.assets != before->assets) bytes += approxBytes(*state.assets);
    for (const auto& track : state.tracks) {
        const bool shared = before && std::find(before->tracks.begin(), before->tracks.end(), track) !=
                                          before->tracks.end();
        if (!shared) bytes += approxBytes(*track);
    }
    return bytes;
}

} // namespace

Project ProjectState::toProject() const {
    Project project = *shell;
    project.tracks.reserve(tracks.size());
    for (const auto& track : tracks) project.tracks.push_back(*track);
    project.assets = *assets;
    return project;
}

bool ProjectState::holds(const Project& project) const {
    if (!sameShell(*shell, project) || *assets != project.assets || tracks.size() != project.tracks.size())
        return false;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (!(*tracks[i] == project.tracks[i])) return false;
    return true;
}

ProjectState shareState(const Project& project, const ProjectState* like) {
    ProjectState state;
    state.shell = like && sameShell(*like->shell, project) ? like->shell
                                                           : std::make_shared<const Project>(shellOf(project));
    state.assets = like && *like->assets == project.assets
                       ? like->assets
                       : std::make_shared<const std::vector<AssetRef>>(project.assets);
    state.tracks.reserve(project.tracks.size());
    for (const Track& track : project.tracks) {
        std::shared_ptr<const Track> shared;
        // Tracks are matched by id, so an added or removed track shares the rest.
        if (like) {
            for (const auto& old : like->tracks)
                if (old->id == track.id && *old == track) {
                    shared = old;
                    break;
                }
        }
        state.tracks.push_back(shared ? shared : std::make_shared<const Track>(track));
    }
    return state;
}

// minSteps is raised to at least 1, so the trimming loop in record always keeps the newest step.
ProjectHistory::ProjectHistory(std::size_t minSteps, std::size_t budgetBytes)
    : minSteps_(std::max<std::size_t>(minSteps, 1)), budgetBytes_(budgetBytes) {
    reset(Project{});
}

void ProjectHistory::reset(const Project& project) {
    states_.clear();
    names_.clear();
    ownBytes_.clear();
    bytes_ = 0;
    // With names_ empty, the single state has no step; cursor_ 0 makes it current with nothing to
    // undo or redo.
    push(shareState(project, nullptr), nullptr);
    cursor_ = 0;
}

void ProjectHistory::push(ProjectState state, const ProjectState* before) {
    const std::size_t bytes = ownBytes(state, before);
    states_.push_back(std::move(state));
    ownBytes_.push_back(bytes);
    bytes_ += bytes;
}

void ProjectHistory::dropOldest() {
    // Removing state 0 removes its own figure and also state 1's figure, which was relative to
    // state 0; state 1 then becomes the first state and is charged in full below. This needs at
    // least two states, which record's cursor_ > 0 check ensures.
    bytes_ -= ownBytes_[0] + ownBytes_[1];
    states_.pop_front();
    ownBytes_.pop_front();
    // names_[0] named the step into the state that is now first, so it goes too.
    names_.pop_front();
    ownBytes_[0] = ownBytes(states_[0], nullptr); // now it holds everything it shared
    bytes_ += ownBytes_[0];
    --cursor_;
}

bool ProjectHistory::record(const Project& project, const std::string& name) {
    if (current().holds(project)) return false;
    // Built before the redo states are cut so that it can share with current(), which survives the
    // cut because it sits at cursor_.
    ProjectState next = shareState(project, &current());
    while (states_.size() > cursor_ + 1) {
        bytes_ -= ownBytes_.back();
        states_.pop_back();
        ownBytes_.pop_back();
    }
    // names_[i] names the step into states_[i + 1], so cursor_ names remain for cursor_ + 1
    // states.
    names_.resize(cursor_);
    push(std::move(next), &states_.back());
    names_.push_back(name);
    ++cursor_;
    // After a record there are no redo states, so names_.size() equals cursor_. Example with
    // minSteps 1000: at 1001 steps with bytes_ over budget, the oldest step goes; under budget,
    // steps pile up until kUndoStepsMost. Trimming never goes below minSteps.
    while (cursor_ > 0 && names_.size() > minSteps_ && (bytes_ > budgetBytes_ || names_.size() > kUndoStepsMost))
        dropOldest();
    return true;
}

void ProjectHistory::amend(const Project& project) {
    // Only the newest step can be amended, and only while the cursor is on it; after an undo the
    // call does nothing.
    if (cursor_ == 0 || canRedo()) return;
    if (current().holds(project)) return;
    // Subtracted up front because both branches below discard the old result.
    bytes_ -= ownBytes_.back();
    if (states_[cursor_ - 1].holds(project)) {
        // Dragged back to where it started: no step at all.
        states_.pop_back();
        ownBytes_.pop_back();
        names_.pop_back();
        --cursor_;
        return;
    }
    // Shares with the state before the step rather than with the replaced one, so its ownBytes
    // figure stays relative to its predecessor.
    states_[cursor_] = shareState(project, &states_[cursor_ - 1]);
    ownBytes_.back() = ownBytes(states_[cursor_], &states_[cursor_ - 1]);
    bytes_ += ownBytes_.back();
}

const ProjectState* ProjectHistory::undo(std::string& name) {
    if (!canUndo()) return nullptr;
    --cursor_;
    // Undo reports the name of the step it leaves, and redo the name of the step it applies.
    name = names_[cursor_];
    return &states_[cursor_];
}

const ProjectState* ProjectHistory::redo(std::string& name) {
    if (!canRedo()) return nullptr;
    name = names_[cursor_];
    ++cursor_;
    return &states_[cursor_];
}

void ProjectHistory::moveAsset(const std::string& oldId, const AssetRef& moved) {
    // Parts shared between states are rewritten once and stay shared.
    std::map<const void*, std::shared_ptr<const Track>> tracksDone;
    std::map<const void*, std::shared_ptr<const std::vector<AssetRef>>> assetsDone;
    for (ProjectState& state : states_) {
        auto& assets = assetsDone[state.assets.get()];
        if (!assets) {
            std::vector<AssetRef> list = *state.assets;
            for (AssetRef& asset : list)
                if (asset.id == oldId) asset = moved;
            assets = std::make_shared<const std::vector<AssetRef>>(std::move(list));
        }
        state.assets = assets;
        for (auto& track : state.tracks) {
            auto& done = tracksDone[track.get()];
            if (!done) {
                Track copy = *track;
                for (Clip& clip : copy.clips)
                    if (clip.assetId == oldId) clip.assetId = moved.id;
                done = std::make_shared<const Track>(std::move(copy));
            }
            track = done;
        }
    }
    // Every state is recomputed against its predecessor because every track and asset pointer
    // changed.
    bytes_ = 0;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        ownBytes_[i] = ownBytes(states_[i], i > 0 ? &states_[i - 1] : nullptr);
        bytes_ += ownBytes_[i];
    }
}

} // namespace oxa
