#pragma once
// The property schema of one collection: the built-in definitions and the user's, the latter
// stored as a JSON array in ".properties/schema.json" under the collection root.
//
// One store per collection root, for the life of the process: forCollection() hands out the
// same object for the same folder, so a process with several collections open keeps their
// schemas, caches and locks apart. Reads are cached and the file's stamp (size and modification
// time) re-checked at most every 2 seconds, so edits from elsewhere show within about two seconds.
// `lock` guards the cache only; file reading happens outside it. Mutations are serialised by a
// second lock and are read-modify-write: they only replace the file if it still holds what they
// read (another process's write in between fails the mutation instead of being lost).
//
// A schema file that cannot be read or decoded in full is never rewritten: readers get the
// built-ins plus whatever did decode (and a log line), mutations throw schemaFileUnusable naming
// the file and the problem. An element of a type this version does not know is kept as it was
// written and written back unchanged; it is not listed by definitions() but its name is taken.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/query/QBPropertyDefinition.hpp"
#include "QBCore/query/QBPropertySchemaError.hpp"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QBPropertySchemaStore {
public:
    static constexpr const char* kChangedNotification = "com.quillbook.propertySchemaChanged";
    static constexpr std::chrono::milliseconds kRecheckInterval{2000};

    // The store of the collection at `root` (made on first use; the folder need not exist yet).
    static QBPropertySchemaStore& forCollection(const std::filesystem::path& root);
    // ".properties/schema.json" under `root`.
    static std::filesystem::path schemaFile(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return root_; }

    // The built-ins and the user definitions, by createdDate ascending (built-ins first). A user
    // definition with a built-in's name is left out.
    std::vector<QBPropertyDefinition> definitions();
    // The first of definitions() whose name equals `name` ignoring case.
    std::optional<QBPropertyDefinition> definition(std::string_view name);
    // Lower-cased names of the multiSelect definitions.
    std::set<std::string> multiSelectNames();

    // Each throws QBPropertySchemaError (see the cases), or QBFileError when the file cannot be
    // written (then the cache stays and nothing is posted). On success the cache is dropped and
    // kChangedNotification is posted with {"root": the collection folder}.
    void add(const QBPropertyDefinition& definition);     // invalidName, protectedKeyCollision, builtInNotMutable, duplicateName, schemaFileUnusable
    void update(const QBPropertyDefinition& definition);  // builtInNotMutable, notFound, invalidName, protectedKeyCollision, duplicateName, schemaFileUnusable
    // `delete` in the schema's own words; a keyword here.
    void remove(const QBUUID& id);  // builtInNotMutable, notFound, schemaFileUnusable
    // Drops the cache; the next read goes to the file.
    void invalidate();

    // Name checks that need no file: throws invalidName (empty, ":", a line break, white space at
    // either end) or protectedKeyCollision ("id", "created", "title", "manuscript-role", the
    // front matter's own keys and anything starting "qb-", letter case ignored).
    static void checkName(const std::string& name);
    // Whether a note's front matter can carry `name` as a user property at all (checkName without
    // refusing the built-ins' names, which are properties too). Empty when it can, else why not.
    static std::optional<std::string> propertyKeyProblem(const std::string& name);

private:
    explicit QBPropertySchemaStore(std::filesystem::path root);
    struct Contents;
    Contents readFile() const;
    std::string stamp() const;
    Contents readForMutation() const;
    void write(const Contents& contents);
    void announce() const;

    std::filesystem::path root_;
    std::mutex lock_;  // cached_, cachedStamp_, lastChecked_
    std::optional<std::vector<QBPropertyDefinition>> cached_;
    std::optional<std::string> cachedStamp_;
    QBInstant lastChecked_ = QBInstant::min();
    std::mutex mutationLock_;
};
