#pragma once
// Where per-user files live. Everything honours HOME and the XDG variables, so tests run in a
// temporary home by setting them.
#include <filesystem>

namespace QBPaths {
std::filesystem::path home();
std::filesystem::path configDirectory();          // $XDG_CONFIG_HOME/quillbook  (~/.config/quillbook)
std::filesystem::path applicationSupport();       // $XDG_DATA_HOME/Quillbook    (~/.local/share/Quillbook)
std::filesystem::path documentsDirectory();       // $XDG_DOCUMENTS_DIR or ~/Documents
std::filesystem::path logFile();                  // applicationSupport()/Logs/quillbook.log
}  // namespace QBPaths
