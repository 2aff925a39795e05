// Arbitrary bytes as a note body: the full row build, random re-classify ranges and random edits
// must end cleanly, keep the rows covering the text exactly, and agree with a fresh rebuild.
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {
void check(bool condition) {
    if (!condition) std::abort();
}

void checkCoverage(const QBDocumentCore& core) {
    std::size_t at = 0;
    for (const auto& p : core.paragraphs) {
        check(p.range.location == at && p.range.length > 0);
        check(p.tabLevel >= 0 && p.tabLevel <= 22);
        at = p.range.end();
    }
    check(at == core.mutator.length());
}

void checkAgainstRebuild(const QBDocumentCore& core) {
    QBMemoryTextMutator fresh{std::u16string(core.mutator.text())};
    QBDocumentCore rebuilt(fresh);
    rebuilt.rebuildParagraphs();
    check(rebuilt.paragraphs.size() == core.paragraphs.size());
    for (std::size_t i = 0; i < core.paragraphs.size(); ++i) {
        const auto& a = core.paragraphs[i];
        const auto& b = rebuilt.paragraphs[i];
        check(a.type == b.type && a.tabLevel == b.tabLevel && a.inCodeBlock == b.inCodeBlock &&
              a.inComment == b.inComment && a.inTable == b.inTable && a.tableRole == b.tableRole &&
              a.isUnpairedFence == b.isUnpairedFence && a.hasChildren == b.hasChildren &&
              a.childTasks == b.childTasks && a.quoteLevel == b.quoteLevel);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the decoding: lenient UTF-8, or raw UTF-16 units (lone surrogates too).
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::u16string text;
    if (data[0] & 1) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    } else {
        text = QBUnicode::toUTF16(bytes);
    }

    QBMemoryTextMutator mutator(text);
    QBDocumentCore core(mutator);
    mutator.onUserEdit = [&](QBTextRange range, std::ptrdiff_t delta) { core.processEditing(range, delta); };
    core.rebuildParagraphs();
    checkCoverage(core);

    std::minstd_rand rng(static_cast<unsigned>(size * 2654435761u + data[0]));
    const std::size_t n = core.paragraphs.size();
    for (int i = 0; i < 4 && n > 0; ++i) core.reclassify(rng() % n, rng() % n);
    checkCoverage(core);

    // Edits cut from the input itself, so the fuzzer steers what gets typed.
    for (int step = 0; step < 8 && !text.empty(); ++step) {
        const std::size_t length = mutator.length();
        const std::size_t at = length ? rng() % (length + 1) : 0;
        const std::size_t remove = length > at ? rng() % std::min<std::size_t>(length - at + 1, 16) : 0;
        const std::size_t from = rng() % text.size();
        const std::u16string insert = text.substr(from, rng() % 6);
        mutator.userReplace({at, remove}, insert);
        checkCoverage(core);
        if (rng() % 4 == 0) mutator.undo();
    }
    checkAgainstRebuild(core);
    (void)core.outline();
    (void)core.taskDisplayInfos();
    (void)core.taskSummary();
    return 0;
}
