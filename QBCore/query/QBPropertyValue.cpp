#include "QBCore/query/QBPropertyValue.hpp"

#include "QBCore/query/QBQueryValues.hpp"

#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/query/QBMultiSelectValue.hpp"

#include <charconv>
#include <cmath>
#include <regex>
#include <sstream>
#include <vector>

namespace {

std::string singleQuoted(std::string_view s) { return "'" + std::string(s) + "'"; }

[[noreturn]] void refuse(const QBPropertyDefinition& d, std::string_view value, const std::string& expected) {
    throw QBPropertyValueError("Property " + singleQuoted(d.name) + " cannot be " + singleQuoted(value) + ": " + expected + ".");
}

std::string numberText(double n) {
    std::ostringstream out;
    out << n;
    return out.str();
}

std::size_t scalarsIn(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) QBUnicode::decode(text, pos);
    return count;
}

bool matches(std::string_view text, const std::regex& pattern) { return std::regex_match(text.begin(), text.end(), pattern); }

// The option `value` names, letter case ignored.
const std::string* option(const QBPropertyDefinition& d, std::string_view value) {
    const std::string wanted = QBUnicode::toLower(value);
    for (const auto& o : d.options)
        if (QBUnicode::toLower(o) == wanted) return &o;
    return nullptr;
}

std::string optionList(const QBPropertyDefinition& d) {
    std::string out;
    for (const auto& o : d.options) out += (out.empty() ? "" : ", ") + o;
    return d.options.empty() ? "(no options are defined)" : out;
}

bool isValidDateTime(std::string_view s) {
    if (s.size() != 16 && s.size() != 19) return false;
    if (!QBISO8601::parseDay(s.substr(0, 10)) || s[10] != 'T' || s[13] != ':') return false;
    auto twoDigits = [&](std::size_t at, int max) {
        if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
        return (s[at] - '0') * 10 + (s[at + 1] - '0') <= max;
    };
    if (!twoDigits(11, 23) || !twoDigits(14, 59)) return false;
    return s.size() == 16 || (s[16] == ':' && twoDigits(17, 59));
}

void checkLength(const QBPropertyDefinition& d, std::string_view value) {
    if (d.maxLength && scalarsIn(value) > static_cast<std::size_t>(std::max<std::int64_t>(*d.maxLength, 0)))
        refuse(d, value, "it is longer than " + std::to_string(*d.maxLength) + " characters");
}

std::string multiSelect(const QBPropertyDefinition& d, std::string_view value, std::optional<std::string_view> existing) {
    std::vector<std::string> items;
    for (const auto& item : QBMultiSelectValue::parse(value)) {
        const std::string* o = option(d, item);
        if (!o) refuse(d, value, singleQuoted(item) + " is not one of its options: " + optionList(d));
        if (std::find(items.begin(), items.end(), *o) == items.end()) items.push_back(*o);
    }
    auto form = existing && !QBUnicode::trimmed(*existing).empty() ? QBMultiSelectValue::form(*existing)
                                                                    : QBMultiSelectValue::form(value);
    auto text = QBMultiSelectValue::format(items, form);
    if (text && form == QBMultiSelectValue::Form::comma && QBMultiSelectValue::parse(*text) != items)
        text = QBMultiSelectValue::format(items, QBMultiSelectValue::Form::flow);
    if (!text) refuse(d, value, "it names no option");
    return *text;
}

}  // namespace

std::optional<std::string> QBPropertyValue::checked(const QBPropertyDefinition& d, std::string_view given,
                                                    std::optional<std::string_view> existing) {
    if (d.type == QBPropertyType::derived)
        throw QBPropertyValueError("Property " + singleQuoted(d.name) + " is derived: its value is computed and cannot be set.");
    const std::string value = QBUnicode::trimmed(given);
    if (value.empty()) {
        if (d.isRequired) throw QBPropertyValueError("Property " + singleQuoted(d.name) + " is required and cannot be empty.");
        return std::nullopt;
    }
    for (std::size_t pos = 0; pos < value.size();)
        if (QBUnicode::isNewline(QBUnicode::decode(value, pos))) refuse(d, value, "a property value is one line");

    using T = QBPropertyType;
    switch (d.type) {
    case T::number:
    case T::rating: {
        auto number = QBQueryValues::decimal(value);
        if (!number) refuse(d, value, "it takes a number such as 3 or 2.5");
        if (d.minValue && *number < *d.minValue) refuse(d, value, "the smallest value it takes is " + numberText(*d.minValue));
        if (d.maxValue && *number > *d.maxValue) refuse(d, value, "the largest value it takes is " + numberText(*d.maxValue));
        return value;
    }
    case T::date:
        if (!QBISO8601::parseDay(value)) refuse(d, value, "it takes a day written yyyy-MM-dd, such as 2024-05-01");
        return value;
    case T::dateTime:
        if (!isValidDateTime(value))
            refuse(d, value, "it takes a date and time written yyyy-MM-ddTHH:mm or yyyy-MM-ddTHH:mm:ss, such as 2024-05-01T09:30");
        return value;
    case T::checkbox: {
        const std::string lower = QBUnicode::asciiLower(value);
        if (lower == "true" || lower == "yes") return "true";
        if (lower == "false" || lower == "no") return "false";
        refuse(d, value, "it takes true, false, yes or no");
    }
    case T::singleSelect: {
        const std::string* o = option(d, value);
        if (!o) refuse(d, value, "it takes one of its options: " + optionList(d));
        return *o;
    }
    case T::multiSelect:
        return multiSelect(d, value, existing);
    case T::url: {
        static const std::regex url(R"([A-Za-z][A-Za-z0-9+.-]*:[^\s]+)");
        checkLength(d, value);
        if (!matches(value, url)) refuse(d, value, "it takes a web address with its scheme, such as https://example.org");
        return value;
    }
    case T::email: {
        static const std::regex email(R"([^\s@]+@[^\s@.]+(\.[^\s@.]+)+)");
        checkLength(d, value);
        if (!matches(value, email)) refuse(d, value, "it takes an e-mail address such as name@example.org");
        return value;
    }
    case T::phone: {
        static const std::regex phone(R"([+0-9 ().\/-]*[0-9][+0-9 ().\/-]*)");
        checkLength(d, value);
        if (!matches(value, phone)) refuse(d, value, "it takes a phone number: digits, spaces and + - ( ) . /");
        return value;
    }
    case T::text:
    case T::project:
    case T::derived:
        checkLength(d, value);
        return value;
    }
    return value;
}
