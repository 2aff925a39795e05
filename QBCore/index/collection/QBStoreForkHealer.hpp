#pragma once
// One file per record id in the collection's small JSON stores (saved queries, database views,
// templates). A synchronisation service can leave a second file with the same id under another
// name ("ID 2.json", "ID (conflicted copy ...).json"). Healing keeps one file per id: the most
// recently modified one, under the canonical name "ID.json". The other files are edits from some
// device too, so they are moved to the collection's ".trash" folder rather than deleted.
//
// Store folders sit directly in the collection folder, so the trash is "<store>/../.trash" unless
// the caller names another folder.
#include "QBCore/index/collection/QBCollectionPath.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace QBStoreForkHealer {

template <class Item>
struct Triple {
    std::filesystem::path location;
    QBUUID id;
    Item item;
};

// The file part of healing: for each id with more than one file, moves the newest file over the
// canonical name (when it is not already there) and the others to `trashFolder`, logging each.
// Returns, per id in order of first appearance, the index into `files` of the kept file. A file
// that cannot be moved stays where it is (logged); the next load tries again.
std::vector<std::size_t> healFiles(const std::vector<std::pair<std::filesystem::path, QBUUID>>& files,
                                   const std::filesystem::path& trashFolder);
std::vector<std::size_t> healFiles(const std::vector<std::pair<std::filesystem::path, QBUUID>>& files);

// The items of `triples` with one per id: the item of the file that was kept.
template <class Item>
std::vector<Item> heal(std::vector<Triple<Item>> triples, const std::filesystem::path& trashFolder) {
    std::vector<std::pair<std::filesystem::path, QBUUID>> files;
    files.reserve(triples.size());
    for (const auto& t : triples) files.emplace_back(t.location, t.id);
    std::vector<Item> kept;
    for (std::size_t index : healFiles(files, trashFolder)) kept.push_back(std::move(triples[index].item));
    return kept;
}

template <class Item>
std::vector<Item> heal(std::vector<Triple<Item>> triples) {
    if (triples.empty()) return {};
    const auto trash = QBCollectionPath::trashFolder(triples.front().location.parent_path().parent_path());
    return heal(std::move(triples), trash);
}

}  // namespace QBStoreForkHealer
