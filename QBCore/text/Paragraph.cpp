#include "QBCore/text/Paragraph.hpp"

#include <cstdint>
#include <cstring>

namespace {
// xoshiro256**: plenty for identities that only need to be unique, not secret.
struct IDGenerator {
    std::uint64_t s[4];
    IDGenerator() {
        for (int i = 0; i < 2; ++i) {
            const QBUUID seed = QBUUID::random();
            std::memcpy(&s[2 * i], seed.bytes.data(), 16);
        }
        if ((s[0] | s[1] | s[2] | s[3]) == 0) s[0] = 1;
    }
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};
}  // namespace

QBUUID Paragraph::freshID() {
    static thread_local IDGenerator generator;
    QBUUID u;
    const std::uint64_t a = generator.next(), b = generator.next();
    std::memcpy(u.bytes.data(), &a, 8);
    std::memcpy(u.bytes.data() + 8, &b, 8);
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

Paragraph Paragraph::make(QBTextRange range) {
    Paragraph p;
    p.range = range;
    p.id = freshID();
    p.tableID = freshID();
    return p;
}

TaskStatus Paragraph::taskStatus() const {
    switch (type.kind) {
        case ParagraphType::Kind::inProgressTask: return TaskStatus::inProgress;
        case ParagraphType::Kind::doneTask: return TaskStatus::done;
        case ParagraphType::Kind::cancelledTask: return TaskStatus::cancelled;
        default: return TaskStatus::notStarted;
    }
}

std::string_view caseName(ParagraphType::Kind kind) {
    using K = ParagraphType::Kind;
    switch (kind) {
        case K::heading: return "heading";
        case K::ordered: return "ordered";
        case K::unordered: return "unordered";
        case K::blockQuote: return "blockQuote";
        case K::task: return "task";
        case K::doneTask: return "doneTask";
        case K::inProgressTask: return "inProgressTask";
        case K::cancelledTask: return "cancelledTask";
        case K::isEmpty: return "isEmpty";
        case K::codeBlockFence: return "codeBlockFence";
        case K::tableRow: return "tableRow";
        case K::horizontalRule: return "horizontalRule";
        case K::footnoteDefinition: return "footnoteDefinition";
        case K::htmlCommentOpen: return "htmlCommentOpen";
        case K::htmlCommentClose: return "htmlCommentClose";
        case K::undefined: return "undefined";
    }
    return "undefined";
}

std::string_view caseName(TaskStatus status) {
    switch (status) {
        case TaskStatus::notStarted: return "notStarted";
        case TaskStatus::inProgress: return "inProgress";
        case TaskStatus::done: return "done";
        case TaskStatus::cancelled: return "cancelled";
    }
    return "notStarted";
}

std::string_view caseName(TableRole role) {
    switch (role) {
        case TableRole::none: return "none";
        case TableRole::header: return "header";
        case TableRole::separator: return "separator";
        case TableRole::data: return "data";
    }
    return "none";
}
