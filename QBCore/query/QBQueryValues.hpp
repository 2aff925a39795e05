#pragma once
// How the free-text value of a rule reads, and the two tests database views share with queries.
// A rule's value is whatever the user typed, so nothing here throws: a value that does not read
// falls back to a stated default or makes the rule not hold, as each function says.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace QBQueryValues {

// Tags and projects are slash-separated paths. True when `path` is `prefix` or lies below it,
// ignoring letter case: "work" and "work/client" are under "Work", "workshop" is not. An empty
// path is under nothing; `prefix` is trimmed first, and an empty prefix has nothing under it.
bool isUnder(std::string_view path, std::string_view prefix);

// A size in bytes as typed: "2048", "10k", "10 KB", "1.5 mb", "2G", "-1k" (trimmed, any case).
// A plain integer is taken as it is; otherwise the first of "gb", "g", "mb", "m", "kb", "k", "b"
// that ends the text and leaves a decimal number before it multiplies that number (powers of
// 1024, truncated toward zero); otherwise the whole text as a decimal number; text that is no
// number at all is 0. Decimal numbers are digits with an optional sign, fraction and exponent —
// never "inf", "nan" or hex. nullopt when the result does not fit a signed 64-bit integer: the
// caller must then treat its comparison as not holding, not as a comparison with some clamp.
std::optional<std::int64_t> parseSize(std::string_view text);

// A day count ("within last N days", "before N days from today"): an integer, 7 when the value
// is not one. Clamped to ±1,000,000 days (some 2,700 years) so day arithmetic stays on the
// calendar; a count that large already means "all of time".
int dayCount(std::string_view value);
// A number as a property value holds it: the whole text is [+-]? digits with an optional fraction
// and an optional exponent ("12", "-0.5", ".5", "3.", "1e3"), read in the C locale whatever the
// process locale is. nullopt for anything else — white space around it, a comma for the point,
// "inf", "nan", hex — and for an exponent so large the number has no finite value.
std::optional<double> decimal(std::string_view text);
// A task priority: an integer, 0 when the value is not one.
std::int64_t priority(std::string_view value);
// A calendar day written "yyyy-MM-dd"; nullopt when it is not one, and the rule then does not hold.
std::optional<std::chrono::local_days> day(std::string_view value);

// Whether `text` contains `part`, ignoring letter case (full Unicode case folding, canonically
// equivalent spellings alike). The empty text is contained in every text.
bool containsIgnoringCase(std::string_view text, std::string_view part);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace QBQueryValues
