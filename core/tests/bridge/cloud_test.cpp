// The account methods against a scripted cloud service: results, requests made, and the
// "cloud-changed" events and sync requests that follow.
#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "engine/history/history.h"

namespace {

using namespace bridge_test;

size_t cloud_changes(Bridge& b) {
  size_t n = 0;
  for (const auto& e : b.events()) n += e.starts_with("cloud-changed ");
  return n;
}

TEST(CloudMethods, SignInByEmailCode) {
  Bridge b;
  auto agent = attach_cloud(*b.app, std::nullopt);
  agent->answer("POST /auth/email/start", 200, R"({"devCode":"123456"})");
  EXPECT_EQ(*b.call("cloud_email_start", Json{{"email", " a@b.c "}}), "123456");
  agent->answer("POST /auth/email/start", 200, R"({})");
  EXPECT_EQ(*b.call("cloud_email_start", Json{{"email", "a@b.c"}}), nullptr);
  EXPECT_EQ(cloud_changes(b), 2u);

  // A failed verification: the service's message, nothing announced.
  b.clear_events();
  agent->answer("POST /auth/email/verify", 400, R"({"error":"bad_code","message":"驗證碼錯誤"})");
  EXPECT_EQ(b.status("cloud_email_verify", Json{{"email", "a@b.c"}, {"code", "1"}}), "驗證碼錯誤 (400 bad_code)");
  EXPECT_TRUE(b.events().empty());
  EXPECT_TRUE(b.syncs().empty());

  // Success: the history's sync state is reset, the account stored, an immediate sync asked for
  // before the state is announced.
  b.record("ja", "語");
  ASSERT_TRUE(b.app->history->sync_apply_all({}, {}, {}));
  agent->answer("POST /auth/email/verify", 200, tokens_json("a@b.c"));
  agent->answer("GET /me", 200, me_json("a@b.c"));
  std::vector<bool> syncs_at_event;
  b.app->callback = [&](std::string_view name, std::string_view) {
    if (name == "cloud-changed") syncs_at_event = b.syncs();
  };
  auto status = b.call("cloud_email_verify", Json{{"email", " a@b.c"}, {"code", " 246810 "}});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(syncs_at_event, std::vector<bool>{true});
  EXPECT_EQ((*status)["signedIn"], true);
  EXPECT_EQ((*status)["email"], "a@b.c");
  EXPECT_EQ((*status)["devices"][0]["id"], "dev-1");
  EXPECT_EQ((*status)["pending"], true);
  EXPECT_EQ(*b.call("cloud_status"), *status);
}

TEST(CloudMethods, DevicesSignOutAndDeletion) {
  Bridge b;
  auto agent = attach_cloud(*b.app, "a@b.c");
  agent->answer("GET /me", 200, me_json("a@b.c"));

  // A removal that fails: its message, no refresh, nothing announced.
  agent->answer("DELETE /me/devices/old%2Fone", 500, "");
  EXPECT_EQ(b.status("cloud_remove_device", Json{{"id", "old/one"}}), "伺服器錯誤 (500 error)");
  EXPECT_EQ(agent->requests(), std::vector<std::string>{"DELETE /me/devices/old%2Fone"});
  EXPECT_EQ(cloud_changes(b), 0u);
  // Success: the account is refreshed, which announces itself, and the dispatcher announces again.
  agent->answer("DELETE /me/devices/old%2Fone", 204, "");
  ASSERT_TRUE(b.call("cloud_remove_device", Json{{"id", "old/one"}}));
  EXPECT_EQ(agent->requests().back(), "GET /me");
  EXPECT_EQ(cloud_changes(b), 2u);

  b.clear_events();
  ASSERT_TRUE(b.call("cloud_refresh"));
  EXPECT_EQ(cloud_changes(b), 2u);

  // Deletion that fails keeps the account.
  b.clear_events();
  agent->no_answer("DELETE /me");
  auto failed = b.call("cloud_delete_account");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("無法連線到伺服器")) << failed.error();
  EXPECT_EQ((*b.call("cloud_status"))["signedIn"], true);
  EXPECT_EQ(cloud_changes(b), 0u);
  agent->answer("DELETE /me", 200, "{}");
  auto deleted = b.call("cloud_delete_account");
  ASSERT_TRUE(deleted);
  EXPECT_EQ((*deleted)["signedIn"], false);
  EXPECT_EQ((*deleted)["thisDevice"], "dev-1");
  EXPECT_FALSE(b.app->cloud.client->signed_in());
  EXPECT_EQ(cloud_changes(b), 1u);
}

TEST(CloudMethods, SignOutAlwaysSucceeds) {
  Bridge b;
  auto agent = attach_cloud(*b.app, "a@b.c");
  agent->no_answer("POST /auth/logout");
  b.record("ja", "語");
  ASSERT_TRUE(b.app->history->sync_apply_all({}, {}, {}));
  auto out = b.call("cloud_sign_out");
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["signedIn"], false);
  EXPECT_EQ((*out)["email"], nullptr);
  // The next account uploads everything again.
  EXPECT_EQ((*out)["pending"], true);
  EXPECT_EQ(agent->requests(), std::vector<std::string>{"POST /auth/logout"});
  EXPECT_EQ(cloud_changes(b), 1u);
  EXPECT_TRUE(b.syncs().empty());
}

TEST(CloudMethods, WithoutClient) {
  Bridge b;
  EXPECT_EQ(b.status("cloud_email_start", Json{{"email", "a@b.c"}}), "雲端帳號無法使用");
  EXPECT_EQ(cloud_changes(b), 0u);
  EXPECT_EQ((*b.call("cloud_status"))["signedIn"], false);
  EXPECT_EQ(*b.call("cloud_sync_now"), nullptr);
  EXPECT_EQ(b.syncs(), std::vector<bool>{true});
}

}  // namespace
