#pragma once
// The project file "project.oxaproj": the project model as pretty JSON with
// sorted keys and the format tag "oxa-project". Every failure is an exception
// whose text can be shown to the user unchanged.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "project/json.h"
#include "project/project_model.h"

namespace oxa {

// The most tracks a project may have. Each track costs memory and mixing time
// whether it plays or not; a file with more is refused, not taken for broken.
inline constexpr std::size_t kMaxProjectTracks = 512;

// A project valid in form but with more than kMaxProjectTracks tracks.
class ProjectTooLargeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A project file the user may not read: it may well be a good project, so it
// must be left where it is.
class ProjectAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

json::Value projectToJson(const Project& project);
// Throws "Not an oxa-project file" unless the root's "format" is "oxa-project".
// Missing keys (and null values) take their defaults; a value of another kind
// than its field's throws "Project file: tracks[2].clips is an object, not a
// list" (the place and both kinds named). More than kMaxProjectTracks tracks
// throw ProjectTooLargeError.
Project projectFromJson(const json::Value& document);

// Replaces the file atomically; throws "Cannot write " + path and keeps the
// previous file on any failure.
void saveProjectFile(const std::filesystem::path& path, const Project& project);
// Throws "Cannot open " + path + ": " + the reason ("not a regular file", "not
// found"; ProjectAccessError for "permission denied"), the JSON errors, or what
// projectFromJson throws.
Project loadProjectFile(const std::filesystem::path& path);

// The absolute path of an asset inside the project folder. Throws "Empty asset
// path", or "Asset path escapes project folder: " + rel when the path (after
// resolving "..", and symbolic links of existing parts) leaves the folder, or
// "Invalid asset path: " + rel when it holds a NUL byte, a name of more than 255
// bytes or more than 1024 bytes in all (nothing is opened in either case).
std::filesystem::path resolveAssetPath(const std::filesystem::path& projectDir,
                                       const std::string& relativePath);

} // namespace oxa
