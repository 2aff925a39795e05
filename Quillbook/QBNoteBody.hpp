#pragma once
// The body of a note file named on the command line, read the way the sync engine reads it: the
// strict front matter reader, else the salvage reader (a damaged block is still not body), else
// — no front matter at all — the whole text. Refuses undecodable files naming them.
#include <filesystem>
#include <string>

std::string readNoteBody(const std::filesystem::path& path);
// The same for text already read.
std::string noteBodyOf(const std::string& text);
