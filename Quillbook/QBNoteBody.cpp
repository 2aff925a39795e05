#include "Quillbook/QBNoteBody.hpp"

#include "Quillbook/QBCommand.hpp"

#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"

std::string noteBodyOf(const std::string& text) {
    try {
        return QBFrontMatter::parse(text).body;
    } catch (const QBSyncError&) {
    }
    if (auto salvaged = QBFrontMatter::salvage(text)) return std::move(salvaged->body);
    return text;
}

std::string readNoteBody(const std::filesystem::path& path) { return noteBodyOf(QBCLI::readTextFile(path)); }
