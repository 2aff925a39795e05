#include "QBCore/index/conflicts/QBLineDiff.hpp"

#include "QBCore/index/conflicts/QBMyersDiff.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <unordered_map>

namespace QBLineDiff {

const char* name(ChangeType type) {
    switch (type) {
        case ChangeType::equal: return "equal";
        case ChangeType::insert: return "insert";
        case ChangeType::delete_: return "delete";
        case ChangeType::replace: return "replace";
    }
    return "equal";
}

MergeChunk MergeChunk::resolved(std::string text) {
    MergeChunk chunk;
    chunk.kind = Kind::resolved;
    chunk.text = std::move(text);
    return chunk;
}

MergeChunk MergeChunk::conflict(int index, std::string mine, std::string theirs) {
    MergeChunk chunk;
    chunk.kind = Kind::conflict;
    chunk.index = index;
    chunk.mine = std::move(mine);
    chunk.theirs = std::move(theirs);
    return chunk;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) break;
        std::size_t end = newline;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = newline + 1;
    }
    // The piece after the last "\n" is a line of its own only when it has content, or when the
    // text has no "\n" at all (so "" is one empty line).
    if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
    return lines;
}

namespace {

// Interns pieces of text so the diff compares small integers instead of strings.
class Interner {
public:
    explicit Interner(std::size_t expected) { ids_.reserve(expected); }
    std::uint32_t id(std::string_view piece) {
        auto [it, added] = ids_.try_emplace(piece, static_cast<std::uint32_t>(ids_.size()));
        return it->second;
    }

private:
    std::unordered_map<std::string_view, std::uint32_t> ids_;
};

// ---- Word diff ---------------------------------------------------------------------------

struct Token {
    std::string_view text;
    std::size_t utf16Start = 0;
    std::size_t utf16Length = 0;
};

std::size_t utf16Units(std::string_view bytes) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < bytes.size();) units += QBUnicode::decode(bytes, pos) >= 0x10000 ? 2 : 1;
    return units;
}

bool isWordScalar(char32_t c) {
    return c == '_' || c == '-' || QBUnicode::isLetter(c) || QBUnicode::isDigit(c);
}

// Byte offsets where user-perceived characters end, so an emoji with its modifiers or a letter
// with its combining marks is one character. ASCII text needs no break iterator.
std::vector<std::size_t> characterEnds(std::string_view line) {
    std::vector<std::size_t> ends;
    bool ascii = true;
    for (unsigned char c : line) ascii = ascii && c < 0x80;
    if (ascii) {
        ends.reserve(line.size());
        for (std::size_t i = 1; i <= line.size(); ++i) ends.push_back(i);
        return ends;
    }
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* text = utext_openUTF8(nullptr, line.data(), static_cast<int64_t>(line.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        utext_close(text);
        // Without ICU's help, fall back to one scalar per character.
        for (std::size_t pos = 0; pos < line.size();) {
            QBUnicode::decode(line, pos);
            ends.push_back(pos);
        }
        return ends;
    }
    iterator->setText(text, status);
    iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next())
        ends.push_back(static_cast<std::size_t>(end));
    // The iterator keeps a shallow clone that still points at `line`; it is never read again
    // before the next setText, so closing our UText here is enough.
    utext_close(text);
    return ends;
}

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t start = 0, utf16 = 0;
    bool inWord = false;
    std::size_t wordStart = 0, wordUTF16 = 0;
    auto closeWord = [&](std::size_t end, std::size_t endUTF16) {
        if (inWord) tokens.push_back({line.substr(wordStart, end - wordStart), wordUTF16, endUTF16 - wordUTF16});
        inWord = false;
    };
    for (std::size_t end : characterEnds(line)) {
        std::size_t pos = start;
        const bool word = isWordScalar(QBUnicode::decode(line, pos));
        const std::size_t units = utf16Units(line.substr(start, end - start));
        if (word) {
            if (!inWord) inWord = true, wordStart = start, wordUTF16 = utf16;
        } else {
            closeWord(start, utf16);
            tokens.push_back({line.substr(start, end - start), utf16, units});
        }
        start = end;
        utf16 += units;
    }
    closeWord(start, utf16);
    return tokens;
}

std::vector<WordChange> wholeLine(std::string_view line, ChangeType type) {
    if (line.empty()) return {};
    return {WordChange{{0, utf16Units(line)}, type}};
}

}  // namespace

WordDiff wordDiff(std::string_view mine, std::string_view theirs) {
    WordDiff result;
    auto marksWhole = [&] {
        result.mine = wholeLine(mine, ChangeType::delete_);
        result.theirs = wholeLine(theirs, ChangeType::insert);
        return result;
    };
    // A minified or pasted blob on one line could cost seconds token by token; beyond these
    // bounds the pair is shown as one changed line, which is what a reader would see anyway.
    if (mine.size() > kMaxWordDiffBytes || theirs.size() > kMaxWordDiffBytes) return marksWhole();
    const auto mineTokens = tokenize(mine);
    const auto theirTokens = tokenize(theirs);
    if (mineTokens.size() > kMaxWordDiffTokens || theirTokens.size() > kMaxWordDiffTokens) return marksWhole();

    Interner interner(mineTokens.size() + theirTokens.size());
    std::vector<std::uint32_t> a, b;
    a.reserve(mineTokens.size());
    b.reserve(theirTokens.size());
    for (const auto& t : mineTokens) a.push_back(interner.id(t.text));
    for (const auto& t : theirTokens) b.push_back(interner.id(t.text));
    const QBEditScript script = QBMyersDiff::compare(a, b);
    for (std::size_t i = 0; i < mineTokens.size(); ++i)
        if (script.removed[i])
            result.mine.push_back({{mineTokens[i].utf16Start, mineTokens[i].utf16Length}, ChangeType::delete_});
    for (std::size_t j = 0; j < theirTokens.size(); ++j)
        if (script.inserted[j])
            result.theirs.push_back({{theirTokens[j].utf16Start, theirTokens[j].utf16Length}, ChangeType::insert});
    return result;
}

// ---- Line diff ---------------------------------------------------------------------------

namespace {

DiffLine makeLine(ChangeType type, std::optional<int> my, std::optional<int> their, std::string_view text) {
    DiffLine line;
    line.type = type;
    line.myLineNumber = my;
    line.theirLineNumber = their;
    line.text = std::string(text);
    return line;
}

// Pairs each run of deletes that is directly followed by a run of inserts: the k-th delete with
// the k-th insert, then the deletes left over, then the inserts left over.
std::vector<DiffLine> regroup(std::vector<DiffLine> lines) {
    std::vector<DiffLine> out;
    out.reserve(lines.size());
    std::size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].type != ChangeType::delete_) {
            out.push_back(std::move(lines[i++]));
            continue;
        }
        std::size_t deleteEnd = i;
        while (deleteEnd < lines.size() && lines[deleteEnd].type == ChangeType::delete_) ++deleteEnd;
        std::size_t insertEnd = deleteEnd;
        while (insertEnd < lines.size() && lines[insertEnd].type == ChangeType::insert) ++insertEnd;
        const std::size_t deletes = deleteEnd - i, inserts = insertEnd - deleteEnd;
        const std::size_t pairs = std::min(deletes, inserts);
        for (std::size_t k = 0; k < pairs; ++k) {
            DiffLine mineLine = std::move(lines[i + k]);
            DiffLine theirLine = std::move(lines[deleteEnd + k]);
            mineLine.type = theirLine.type = ChangeType::replace;
            out.push_back(std::move(mineLine));
            out.push_back(std::move(theirLine));
        }
        for (std::size_t k = pairs; k < deletes; ++k) out.push_back(std::move(lines[i + k]));
        for (std::size_t k = pairs; k < inserts; ++k) out.push_back(std::move(lines[deleteEnd + k]));
        i = insertEnd;
    }
    return out;
}

}  // namespace

DiffResult diffLines(std::string_view mine, std::string_view theirs) {
    DiffResult result;
    if (mine.empty() && theirs.empty()) return result;
    const auto M = splitLines(mine);
    const auto T = splitLines(theirs);

    // The common head and tail are settled by direct comparison; only the middle is interned
    // and searched.
    std::size_t head = 0;
    while (head < M.size() && head < T.size() && M[head] == T[head]) ++head;
    std::size_t tail = 0;
    while (tail < M.size() - head && tail < T.size() - head && M[M.size() - 1 - tail] == T[T.size() - 1 - tail]) ++tail;

    std::vector<bool> removed(M.size(), false), inserted(T.size(), false);
    {
        Interner interner(M.size() + T.size() - 2 * (head + tail));
        std::vector<std::uint32_t> a, b;
        a.reserve(M.size() - head - tail);
        b.reserve(T.size() - head - tail);
        for (std::size_t i = head; i < M.size() - tail; ++i) a.push_back(interner.id(M[i]));
        for (std::size_t j = head; j < T.size() - tail; ++j) b.push_back(interner.id(T[j]));
        const QBEditScript script = QBMyersDiff::compare(a, b);
        for (std::size_t i = 0; i < a.size(); ++i) removed[head + i] = script.removed[i];
        for (std::size_t j = 0; j < b.size(); ++j) inserted[head + j] = script.inserted[j];
    }

    // Walk both texts, pairing a removal with an insertion met at the same point.
    std::vector<DiffLine> walked;
    walked.reserve(std::max(M.size(), T.size()));
    std::size_t i = 0, j = 0;
    while (i < M.size() || j < T.size()) {
        const bool iRemoved = i < M.size() && removed[i];
        const bool jInserted = j < T.size() && inserted[j];
        const int my = static_cast<int>(i) + 1, their = static_cast<int>(j) + 1;
        if (iRemoved && jInserted) {
            walked.push_back(makeLine(ChangeType::replace, my, std::nullopt, M[i++]));
            walked.push_back(makeLine(ChangeType::replace, std::nullopt, their, T[j++]));
        } else if (iRemoved) {
            walked.push_back(makeLine(ChangeType::delete_, my, std::nullopt, M[i++]));
        } else if (jInserted) {
            walked.push_back(makeLine(ChangeType::insert, std::nullopt, their, T[j++]));
        } else if (i < M.size()) {
            if (j < T.size()) {
                walked.push_back(makeLine(ChangeType::equal, my, their, M[i]));
                ++i, ++j;
            } else {
                walked.push_back(makeLine(ChangeType::delete_, my, std::nullopt, M[i++]));
            }
        } else {
            walked.push_back(makeLine(ChangeType::insert, std::nullopt, their, T[j++]));
        }
    }
    result.lines = regroup(std::move(walked));

    // Word detail for every replace pair (mine line first, theirs line next).
    for (std::size_t k = 0; k + 1 < result.lines.size(); ++k) {
        DiffLine& mineLine = result.lines[k];
        if (mineLine.type != ChangeType::replace || !mineLine.myLineNumber) continue;
        DiffLine& theirLine = result.lines[k + 1];
        WordDiff words = wordDiff(mineLine.text, theirLine.text);
        mineLine.wordChanges = std::move(words.mine);
        theirLine.wordChanges = std::move(words.theirs);
        ++k;
    }

    int replaceLines = 0;
    for (const auto& line : result.lines) {
        if (line.type == ChangeType::insert) ++result.summary.linesAdded;
        else if (line.type == ChangeType::delete_) ++result.summary.linesDeleted;
        else if (line.type == ChangeType::replace) ++replaceLines;
    }
    result.summary.linesModified = replaceLines / 2;
    result.summary.identical =
        result.summary.linesAdded == 0 && result.summary.linesDeleted == 0 && result.summary.linesModified == 0;
    return result;
}

// ---- Merge -------------------------------------------------------------------------------

namespace {
std::string join(const std::vector<const std::string*>& pieces) {
    std::string out;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k) out += '\n';
        out += *pieces[k];
    }
    return out;
}
}  // namespace

MergeResult merge(std::string_view mine, std::string_view theirs) {
    const DiffResult diff = diffLines(mine, theirs);
    MergeResult result;
    std::vector<const std::string*> pending;
    int nextIndex = 0;
    for (std::size_t k = 0; k < diff.lines.size(); ++k) {
        const DiffLine& line = diff.lines[k];
        if (line.type != ChangeType::replace) {
            pending.push_back(&line.text);
            continue;
        }
        if (!pending.empty()) {
            result.chunks.push_back(MergeChunk::resolved(join(pending)));
            pending.clear();
        }
        const bool hasTheirs = k + 1 < diff.lines.size() && diff.lines[k + 1].type == ChangeType::replace &&
                               !diff.lines[k + 1].myLineNumber;
        result.chunks.push_back(MergeChunk::conflict(nextIndex++, line.text, hasTheirs ? diff.lines[k + 1].text : ""));
        if (hasTheirs) ++k;
    }
    if (!pending.empty()) result.chunks.push_back(MergeChunk::resolved(join(pending)));
    return result;
}

int conflictCount(const MergeResult& result) {
    int count = 0;
    for (const auto& chunk : result.chunks) count += chunk.kind == MergeChunk::Kind::conflict;
    return count;
}

bool hasNoConflicts(const MergeResult& result) { return conflictCount(result) == 0; }

std::string applyResolutions(const MergeResult& result, const std::map<int, std::string>& resolutions) {
    std::string out;
    bool first = true;
    for (const auto& chunk : result.chunks) {
        if (!first) out += '\n';
        first = false;
        if (chunk.kind == MergeChunk::Kind::resolved) {
            out += chunk.text;
            continue;
        }
        auto found = resolutions.find(chunk.index);
        const std::string choice = found == resolutions.end() ? "" : found->second;
        if (choice == "theirs") out += chunk.theirs;
        else if (choice == "both") out += chunk.mine + "\n" + chunk.theirs;
        else out += chunk.mine;
    }
    // Joined lines whose last line is empty end in "\n", which reads back as one line fewer (a
    // final line break does not start a line); one more break keeps that blank line.
    if (!out.empty() && out.back() == '\n') out += '\n';
    return out;
}

}  // namespace QBLineDiff
