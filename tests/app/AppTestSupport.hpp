#pragma once
// A server in the test's process on a free loopback port, over a small collection of notes with
// fixed ids, and an httplib client that speaks to it with the launch cookie.
#include "support/QBTestCollections.hpp"
#include "Quillbook/QBAppServer.hpp"
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <future>
#include <memory>
#include <thread>

inline constexpr const char* kPlanID = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kIdeasID = "22222222-2222-4222-8222-222222222222";
inline constexpr const char* kOutlineID = "33333333-3333-4333-8333-333333333333";
inline constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

inline std::string noteFile(const std::string& id, const std::string& body) {
    return "---\nid: " + id + "\ncreated: 2024-05-01T09:30:00Z\n---\n" + body;
}

// The text after the front matter.
inline std::string bodyOf(const std::string& file) {
    const auto end = file.find("\n---\n");
    return end == std::string::npos ? file : file.substr(end + 5);
}

class AppServerTest : public testing::Test {
protected:
    void SetUp() override {
        dir.write("Plan.md", noteFile(kPlanID, "# Plan\nthe project plan #work/projects\n- [ ] call Bob\n"));
        dir.write("Ideas.md", noteFile(kIdeasID, "see [[Plan]] and [[Nowhere]]\napples & <pears> #home\n- [x] finished\n"));
        dir.write("Outline.md", noteFile(kOutlineID, "# Groceries\n- milk\n\t- oat\n- bread\n# Errands\n- [ ] post office\n"));
        QBRegisterTestCollection(dir.path(), "App");
        std::promise<void> ready;
        auto started = ready.get_future();
        loop = std::thread([this, &ready] {
            try {
                server = std::make_unique<QBAppServer>(QBAppOptions{.path = dir.path(), .port = 0, .token = kToken});
                ready.set_value();
            } catch (...) {
                ready.set_exception(std::current_exception());
                return;
            }
            server->run();
        });
        started.get();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_read_timeout(10, 0);
    }
    void TearDown() override {
        client.reset();  // its kept-alive connection would hold a server thread until it times out
        if (server) server->stop();
        if (loop.joinable()) loop.join();
        server.reset();
    }

    httplib::Headers withCookie(httplib::Headers headers = {}) const {
        headers.emplace("Cookie", std::string("qb_session=") + kToken);
        return headers;
    }
    nlohmann::json getJSON(const std::string& path, int status = 200) {
        auto res = client->Get(path.c_str(), withCookie());
        EXPECT_TRUE(res) << path;
        if (!res) return nullptr;
        EXPECT_EQ(res->status, status) << path << ": " << res->body;
        return nlohmann::json::parse(res->body);
    }
    nlohmann::json postJSON(const std::string& path, const nlohmann::json& body, int status = 200) {
        auto res = client->Post(path.c_str(), withCookie(), body.dump(), "application/json");
        EXPECT_TRUE(res) << path;
        if (!res) return nullptr;
        EXPECT_EQ(res->status, status) << path << ": " << res->body;
        return res->body.empty() ? nlohmann::json() : nlohmann::json::parse(res->body);
    }

    QBTempHome home;
    QBTempDir dir;
    std::unique_ptr<QBAppServer> server;
    std::thread loop;
    std::unique_ptr<httplib::Client> client;
};
