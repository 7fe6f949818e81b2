// Test fixture shared by the backend module's tests: a home folder of its own,
// no proxy, and a backend on 127.0.0.1 that answers what the test last set.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "backend/backend.h"
#include "support/http_server.h"
#include "support/testutil.h"

namespace qorin::backend {

class LocalBackendTest : public ::testing::Test {
 protected:
  explicit LocalBackendTest(qorin::testing::HttpReply first)
      : env_{{"HOME", home_.path()},
             {"USERPROFILE", home_.path()},
             {"HTTP_PROXY", std::nullopt},
             {"http_proxy", std::nullopt}},
        reply_(std::move(first)),
        server_([this](const qorin::testing::HttpRequest&) {
          std::lock_guard lock(mu_);
          return reply_;
        }) {
    setBaseURLForTesting(server_.url("/api/"));
    SetAppVersion("0.1.0", 1);
  }
  ~LocalBackendTest() override {
    setBaseURLForTesting("");
    setTimeoutForTesting(std::chrono::milliseconds(0));
    SetAppVersion("", 0);
  }
  void answer(qorin::testing::HttpReply r) {
    std::lock_guard lock(mu_);
    reply_ = std::move(r);
  }

  qorin::testing::TempDir home_;
  qorin::testing::EnvGuard env_;
  std::mutex mu_;
  qorin::testing::HttpReply reply_;
  qorin::testing::HttpServer server_;
};

}  // namespace qorin::backend
