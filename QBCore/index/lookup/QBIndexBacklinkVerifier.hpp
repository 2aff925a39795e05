#pragma once
// The note loader's link verifier, answered from the index: a link is verified when its
// reference names exactly one note outside the trash (the rule QBLinkRows resolves by), several
// targets when it names more, trashed when the note it pointed at (or the only note of that
// title) now lies in the trash, and no target otherwise.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/notefile/QBBacklinkVerifier.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace QBBacklinkVerification {
// Throws QBSQLiteError when the index cannot be read (the loader shows `unknown` then).
QBBacklinkState state(std::string_view reference, const std::optional<QBUUID>& targetNoteID, QBIndexContext& context);
}  // namespace QBBacklinkVerification

// Safe to call from several loaders at once: they take turns on one connection of its own.
class QBIndexBacklinkVerifier final : public QBBacklinkVerifier {
public:
    explicit QBIndexBacklinkVerifier(std::shared_ptr<QBIndexStore> store) : store_(std::move(store)) {}
    QBBacklinkState verify(std::string_view targetNoteReference, const std::optional<QBUUID>& targetNoteID) override;

private:
    std::shared_ptr<QBIndexStore> store_;
    std::mutex lock_;
    std::unique_ptr<QBIndexContext> context_;  // opened on first use
};
