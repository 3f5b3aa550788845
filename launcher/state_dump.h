// The scene state as JSON: every global of the demo, under its own name, in
// the layout of the reference states (one value per line, no indentation, no
// trailing newline).
#pragma once

#include <cstdint>
#include <string>

std::string SceneStateJson(std::uint64_t frame);

// Writes SceneStateJson(frame) to `path`, whole or not at all (OutputFile, for
// the output `option`). False with "cannot write <path>: <reason>" in `error`
// on failure.
bool WriteSceneState(const std::string& path, const std::string& option, std::uint64_t frame, std::string& error);
