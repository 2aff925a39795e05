#include "QBCore/index/indexing/QBNoteIndexing.hpp"

const std::vector<std::string>& QBNoteIndexing::Collection::projectKeywords() const {
    return (terms ? *terms : QBProjectTermsSnapshot::defaults()).metadataKeywords;
}

QBNoteExtraction QBNoteIndexing::extract(std::string_view body, const Collection& collection, QBInstant now,
                                         std::vector<QBTagExtractor::WikiLink>* links) {
    QBTagExtractor::Options options;
    options.collectionFolder = collection.root;
    options.now = now;
    options.terms = collection.terms;
    options.wikiLinks = links;
    return QBTagExtractor::extract(body, options);
}

QBNoteIndexing::Extracted QBNoteIndexing::extractAll(std::string_view body, const Collection& collection, QBInstant now) {
    Extracted out;
    out.extraction = extract(body, collection, now, &out.links);
    return out;
}

QBNoteIndexing::LinkPass::LinkPass(QBIndexContext& context, bool shared) : context_(context) {
    if (shared) titles_.emplace(context);
}

QBNoteIndexing::LinkPass::Outcome QBNoteIndexing::LinkPass::apply(const QBNote& note, std::string_view body,
                                                                  std::shared_ptr<const QBProjectTermsSnapshot> terms) {
    return apply(note, QBTagExtractor::wikiLinks(body, std::move(terms)));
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
