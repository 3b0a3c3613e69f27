#pragma once
// The undo history: the project after every step, newest last, with a cursor
// at the state the session shows. A state shares each track and the asset
// list with its neighbour when they did not change, so a step costs what it
// changed (a moved clip copies one track's clip list, never audio). The
// newest kUndoSteps steps are always kept, more while the history's own
// memory stays under kUndoBudgetBytes; beyond that the oldest steps go.
//
// Not synchronised: the session keeps it under its controller lock.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "project/project_model.h"

namespace oxa {

inline constexpr std::size_t kUndoSteps = 1000;
inline constexpr std::size_t kUndoBudgetBytes = std::size_t{32} << 20;
inline constexpr std::size_t kUndoStepsMost = 100000;

// One project as the history keeps it.
struct ProjectState {
    std::shared_ptr<const Project> shell; // everything but the tracks and the assets
    std::vector<std::shared_ptr<const Track>> tracks;
    std::shared_ptr<const std::vector<AssetRef>> assets;

    Project toProject() const;
    bool holds(const Project& project) const;
};

// `project` as a state, sharing with `like` (when given) every part that is equal.
ProjectState shareState(const Project& project, const ProjectState* like);

class ProjectHistory {
public:
    explicit ProjectHistory(std::size_t minSteps = kUndoSteps, std::size_t budgetBytes = kUndoBudgetBytes);

    // Forgets every step; `project` is the only state.
    void reset(const Project& project);
    // `project` after a step called `name`; the redo steps go. False (nothing
    // recorded) when it equals the current state.
    bool record(const Project& project, const std::string& name);
    // Replaces the result of the newest step (the later moves of one drag).
    // When that brings it back to the state before the step, the step goes.
    void amend(const Project& project);

    const ProjectState& current() const { return states_[cursor_]; }
    bool canUndo() const { return cursor_ > 0; }
    bool canRedo() const { return cursor_ + 1 < states_.size(); }
    std::size_t undoSteps() const { return cursor_; }
    std::size_t redoSteps() const { return states_.size() - 1 - cursor_; }
    // An estimate of the memory the states hold (what they do not share).
    std::size_t bytes() const { return bytes_; }
    // Moves the cursor back (forward) one step; the step's name, or nothing
    // when there is no step that way.
    const ProjectState* undo(std::string& name);
    const ProjectState* redo(std::string& name);

    // Every state's references to asset `oldId` (its record and the clips
    // playing it) become references to `moved`: the file of an asset that
    // is replaced moves aside, and the history follows it.
    void moveAsset(const std::string& oldId, const AssetRef& moved);

private:
    std::size_t minSteps_;
    std::size_t budgetBytes_;
    std::deque<ProjectState> states_; // states_[i + 1] is the result of step names_[i]
    std::deque<std::string> names_;
    std::deque<std::size_t> ownBytes_; // per state: what it does not share with the one before
    std::size_t bytes_ = 0;
    std::size_t cursor_ = 0;

    void push(ProjectState state, const ProjectState* before);
    void dropOldest();
};

} // namespace oxa
