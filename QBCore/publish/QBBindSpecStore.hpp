#pragma once
// A collection's own book settings (QBBindSpec), one JSON file per saved setting under
// ".config/bindspecs/", named after it ("My Novel.json"), so they travel with the notes.
// Files that do not read are skipped with a log line when listing; asked for by name, they
// throw with the file's name. The presets are not stored and their names cannot be taken.
#include "QBCore/publish/QBBindSpec.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct QBBindSpecStoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class QBBindSpecStore {
public:
    explicit QBBindSpecStore(std::filesystem::path collectionRoot);

    std::filesystem::path folder() const;
    // The file a spec of that name is kept in: "/" and control characters become "-".
    std::filesystem::path fileFor(const std::string& name) const;

    struct Stored {
        QBBindSpec spec;
        std::filesystem::path file;
    };
    // Readable specs, by name.
    std::vector<Stored> list() const;
    // The preset or stored spec of that name (letter case ignored; presets first). Throws
    // QBBindSpecStoreError when none has it, QBBindSpecError/QBBindSpecDecodeError (prefixed with
    // the file) when its file does not read.
    QBBindSpec named(const std::string& name) const;
    // Saves `spec` under `name` (the spec's name becomes `name`), replacing the file atomically.
    // The creation date is kept from a spec already stored under that name, else now; the
    // modification date is now. Throws QBBindSpecStoreError for a preset's name or an empty one.
    std::filesystem::path save(const std::string& name, QBBindSpec spec) const;

private:
    std::filesystem::path root_;
};
