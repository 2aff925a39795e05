#pragma once
// The database views of one collection: one file per view, ".dbviews/ID.json" under the root.
// Like QBQueryStore, a cheap value bound to a root that keeps nothing in memory. Files that do not
// decode are skipped (and logged) so one bad file never hides the others; writes are atomic and
// announced with "com.quillbook.databaseViewsChanged", its userInfo naming the collection root.
#include "QBCore/query/QBDatabaseView.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class QBDatabaseViewStore {
public:
    static constexpr std::string_view kChangedNotification = "com.quillbook.databaseViewsChanged";
    static constexpr std::string_view kFolderName = ".dbviews";

    explicit QBDatabaseViewStore(std::filesystem::path collectionRoot);

    std::filesystem::path folder() const;
    std::filesystem::path fileFor(const QBUUID& id) const;

    std::vector<QBDatabaseView> loadAll() const;  // oldest first
    std::optional<QBDatabaseView> load(const QBUUID& id) const;
    void save(const QBDatabaseView& view) const;  // throws QBFileError
    bool remove(const QBUUID& id) const;          // false when there was no file

private:
    std::optional<QBDatabaseView> read(const std::filesystem::path& file) const;
    void announce() const;
    std::filesystem::path root_;
};
