#pragma once
// Task markers: "key:value" words in a task line that carry its machine-readable attributes
// ("due:2024-05-01", "priority:high", "context:home,work", "project:Garden"). A marker starts at
// the start of the task text or right after a space; its value runs to the next white space or
// the line end and is never empty. New markers are appended at the end of the line after one
// space.
//
// The built-in keys are matched as written (lower case); project keywords are matched without
// regard to letter case, since the collection's words for "project" are lower-cased when read.
#include "QBCore/projects/QBProjectTerms.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QBTaskMarker {
    enum class Kind { due, done, priority, context, project };

    static constexpr std::string_view kDue = "due";
    static constexpr std::string_view kDone = "done";
    static constexpr std::string_view kPriority = "priority";
    static constexpr std::string_view kContext = "context";
    static constexpr std::string_view kContexts = "contexts";
    // Reserved for a task identity; not read as an attribute, but ignored by the task hash.
    static constexpr std::string_view kID = "id";

    Kind kind = Kind::due;
    std::string key;    // as written in the line
    std::string value;
    std::size_t offset = 0;  // byte offset of the key in the scanned text
    std::size_t length = 0;  // bytes of key, ":" and value

    // The kind a key names, or nullopt when it is not a marker key.
    static std::optional<Kind> kindOfKey(std::string_view key, const QBProjectTermsSnapshot& terms);
    // Every marker of the text, in order. The text is one task's text (or a whole task line:
    // the checkbox ends with a space, so the first word after it counts as the start).
    static std::vector<QBTaskMarker> scan(std::string_view text, const QBProjectTermsSnapshot& terms);
    // The values of every marker whose key is exactly `key`, in order; views into `text`.
    static std::vector<std::string_view> values(std::string_view text, std::string_view key);

    // "key:value".
    static std::string text(std::string_view key, std::string_view value);
    // A context value split at ",": pieces trimmed and lower-cased, empty and repeated ones dropped.
    static std::vector<std::string> contexts(std::string_view value);

    friend bool operator==(const QBTaskMarker&, const QBTaskMarker&) = default;
};
