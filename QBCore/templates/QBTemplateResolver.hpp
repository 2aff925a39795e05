#pragma once
// Expanding a template's placeholders, "{{key}}", into the text of a new note.
//
//   {{cursor}}       the first one is removed and marks where the cursor goes; later ones stay
//                    as written
//   {{date}}         today, "yyyy-MM-dd"
//   {{time}}         now, "HH:mm" in the locale
//   {{date:FORMAT}}  now in an ICU date pattern ("EEEE", "d MMMM yyyy"), in the locale; the
//   {{time:FORMAT}}  fixed note-file forms (QBDateOnly) when FORMAT is one of them
//   {{name}}         the value of the parameter `name`; empty when it has none
//
// Resolution is one left-to-right pass over the pattern: what a placeholder becomes is written
// out and never scanned again, so a parameter whose value is "{{topic}}" or "{{cursor}}" is
// plain text in the note and cannot loop or move the cursor. An opening "{{" with no "}}" after
// it ends the scan (the rest is kept as written); of "{{a{{b}}" only "{{b}}" is a placeholder.
// A FORMAT ICU refuses leaves its placeholder as written. Days and times are in `zoneID`.
#include "QBCore/platform/QBClock.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct QBTemplateResolver {
    struct Result {
        std::string text;
        // Where the cursor goes, in UTF-16 code units from the start of `text` (as an editor's
        // text storage counts them); never past its end. None without a cursor mark.
        std::optional<std::size_t> cursorOffset;
        friend bool operator==(const Result&, const Result&) = default;
    };

    // `localeID` empty: the process's locale.
    static Result resolve(std::string_view pattern, const std::map<std::string, std::string>& values, QBInstant now,
                          std::string_view localeID, std::string_view zoneID);
    // In the zone of QBClock::current().
    static Result resolve(std::string_view pattern, const std::map<std::string, std::string>& values, QBInstant now,
                          std::string_view localeID);
};
