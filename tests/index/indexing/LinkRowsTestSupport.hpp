#pragma once
// A small index store for link tests: notes are inserted straight through the context.
#include "QBCore/index/store/QBIndexStore.hpp"
#include "support/QBTestSupport.hpp"

#include <memory>
#include <string>

class LinkIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = QBIndexStore::open(dir / "A.store").store;
        ctx = store->newContext();
    }
    QBNote addNote(const std::string& title, const std::string& text = "", bool trashed = false) {
        QBNote n = QBNote::make(title, text);
        n.isTrashed = trashed;
        ctx->insert(n);
        return n;
    }
    QBTempDir dir;
    std::shared_ptr<QBIndexStore> store;
    std::unique_ptr<QBIndexContext> ctx;
};
