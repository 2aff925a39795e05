#include "QBCore/index/indexing/QBNoteIndexing.hpp"

QBNoteExtraction QBNoteIndexing::extract(std::string_view body, const std::filesystem::path& collectionRoot, QBInstant now,
                                         std::vector<QBTagExtractor::WikiLink>* links) {
    QBTagExtractor::Options options;
    options.collectionFolder = collectionRoot;
    options.now = now;
    options.wikiLinks = links;
    return QBTagExtractor::extract(body, options);
}

QBNoteIndexing::Extracted QBNoteIndexing::extractAll(std::string_view body, const std::filesystem::path& collectionRoot, QBInstant now) {
    Extracted out;
    out.extraction = extract(body, collectionRoot, now, &out.links);
    return out;
}

QBNoteIndexing::LinkPass::LinkPass(QBIndexContext& context, bool shared) : context_(context) {
    if (shared) titles_.emplace(context);
}

QBNoteIndexing::LinkPass::Outcome QBNoteIndexing::LinkPass::apply(const QBNote& note, std::string_view body) {
    return apply(note, QBTagExtractor::wikiLinks(body));
}

QBNoteIndexing::LinkPass::Outcome QBNoteIndexing::LinkPass::apply(const QBNote& note, std::vector<QBTagExtractor::WikiLink> links,
                                                                  std::optional<std::string_view> previousText) {
    const auto result =
        QBLinkRows::apply(note, QBLinkRows::from(std::move(links)), context_, titles_ ? &*titles_ : nullptr, previousText);
    Outcome out;
    out.changed = result.change != QBLinkRows::Change::none;
    out.linksChanged = result.change == QBLinkRows::Change::links;
    out.targets = result.targets;
    return out;
}

void QBNoteIndexing::LinkPass::reresolve(const std::vector<std::string>& titles, const std::optional<QBUUID>& note) {
    if (titles_) titles_->invalidate();
    for (const auto& [source, outcome] : QBLinkRows::reresolve(context_, titles, note)) QBLinkRows::postChanged(source, outcome);
}
