// Checkpoints leave the committing connection for a thread of their own: the log is still copied
// back into the store, and a store deleted in the meantime is not made again.
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/index/store/QBWALCheckpointer.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Enough text in one commit to take the log past the mark at which a checkpoint is asked for.
void commitMoreThanTheMark(QBIndexContext& context) {
    const std::string text(1 << 20, 'x');
    context.performWrite([&] {
        for (int i = 0; i < 10; ++i) {
            QBNote n = QBNote::make("long " + std::to_string(i), text);
            context.insert(n);
        }
    });
}

}  // namespace

TEST(WALCheckpointer, TheLogIsCopiedIntoTheStoreWhileTheConnectionStaysOpen) {
    QBTempDir dir;
    const fs::path path = dir / "S.store";
    auto store = QBIndexStore::open(path).store;
    auto context = store->newContext();
    const auto before = fs::file_size(path);
    commitMoreThanTheMark(*context);
    QBWALCheckpointer::shared().drain();
    // The pages live in the store file now, not only in the log (10 MB of text went in).
    EXPECT_GT(fs::file_size(path), before + 10'000'000u);
    EXPECT_EQ(context->notesByModifiedDate().size(), 10u);
}

TEST(WALCheckpointer, AStoreDeletedBeforeItsTurnIsNotMadeAgain) {
    QBTempDir dir;
    const fs::path path = dir / "S.store";
    {
        auto store = QBIndexStore::open(path).store;
        auto context = store->newContext();
        commitMoreThanTheMark(*context);
    }
    QBIndexStore::removeFiles(path);
    QBWALCheckpointer::shared().drain();
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(path.string() + suffix)) << suffix;
}
