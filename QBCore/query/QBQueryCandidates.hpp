#pragma once
// The notes a query or view runs over, read from the index in three bulk reads (notes, their
// tasks, their tag texts) and gathered into the evaluator's Candidates. Trashed notes are never
// candidates.
//
// `scanFor` pushes what a query certainly requires down into SQL: a query for overdue tasks can
// only match notes that own an open task with a due date, so only those notes are read. The
// narrowing is sound only if it never drops a note the query matches; tests compare it with the
// pure evaluator over every note on generated data.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/query/QBQueryExecutor.hpp"

#include <span>
#include <string>
#include <vector>

class QBQueryCandidates {
public:
    using Scan = QBIndexContext::NoteScan;

    // The narrowest scan that still reads every note `query` could match, with note texts only
    // when a rule reads them.
    static Scan scanFor(const QBSavedQuery& query);
    static QBQueryCandidates load(QBIndexContext& context, const Scan& scan);

    std::span<const QBQueryExecutor::Candidate> all() const { return candidates_; }
    std::size_t size() const { return candidates_.size(); }

    // The candidates own their storage; moving keeps the Candidates' references valid (vectors
    // move their buffers), copying would not.
    QBQueryCandidates(QBQueryCandidates&&) = default;
    QBQueryCandidates& operator=(QBQueryCandidates&&) = default;
    QBQueryCandidates(const QBQueryCandidates&) = delete;
    QBQueryCandidates& operator=(const QBQueryCandidates&) = delete;

private:
    QBQueryCandidates() = default;
    std::vector<QBNote> notes_;
    std::vector<std::vector<std::string>> tags_;
    std::vector<std::vector<QBTask>> tasks_;
    std::vector<QBQueryExecutor::Candidate> candidates_;
};
