#pragma once
// The notes a brand-new default collection starts with, so the first `quillbook` run has tasks,
// tags, links and a daily note to show. Seeding never touches a folder that already holds notes.
#include <filesystem>

namespace QBWelcomeNotes {
// Writes the welcome notes when `folder` holds no ".md" file at any depth; returns how many were
// written (0 when the folder already had notes).
int seedIfEmpty(const std::filesystem::path& folder);
}  // namespace QBWelcomeNotes
