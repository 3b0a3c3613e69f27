#pragma once
// The project file "project.oxaproj": the project model as pretty JSON with
// sorted keys and the format tag "oxa-project". Every failure is an exception
// whose text can be shown to the user unchanged.

#include <filesystem>
#include <string>

#include "project/json.h"
#include "project/project_model.h"

namespace oxa {

json::Value projectToJson(const Project& project);
// Throws "Not an oxa-project file" unless the root's "format" is "oxa-project".
// Missing keys and values of the wrong kind take their defaults.
Project projectFromJson(const json::Value& document);

// Replaces the file atomically; throws "Cannot write " + path and keeps the
// previous file on any failure.
void saveProjectFile(const std::filesystem::path& path, const Project& project);
// Throws "Cannot open " + path, the JSON errors, or "Not an oxa-project file".
Project loadProjectFile(const std::filesystem::path& path);

// The absolute path of an asset inside the project folder. Throws "Empty asset
// path", or "Asset path escapes project folder: " + rel when the path (after
// resolving "..", and symbolic links of existing parts) leaves the folder, or
// "Invalid asset path: " + rel when it holds a NUL byte, a name of more than 255
// bytes or more than 1024 bytes in all (nothing is opened in either case).
std::filesystem::path resolveAssetPath(const std::filesystem::path& projectDir,
                                       const std::string& relativePath);

} // namespace oxa
