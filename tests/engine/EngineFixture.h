// Fixture for the engine's tests: an open engine session, a fresh test server,
// a scratch folder and the caller's eventfd, with the caller's side of the
// calling order as helpers.
#pragma once

#include "TestServer.h"
#include "veltowebeng.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace veltoweb::test {

// Error codes of transfer failures: 12000 + libcurl's code.
constexpr int32_t kBadScheme = 12001;       // CURLE_UNSUPPORTED_PROTOCOL
constexpr int32_t kRefused = 12007;         // CURLE_COULDNT_CONNECT
constexpr int32_t kBodyShort = 12018;       // CURLE_PARTIAL_FILE
constexpr int32_t kTooManyRedirects = 12047;
constexpr int32_t kConnectionReset = 12056; // CURLE_RECV_ERROR

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ASSERT_GE(event, 0);
        ASSERT_EQ(VeltoWebInit(), 0);
    }

    void TearDown() override
    {
        closeUrl();
        EXPECT_EQ(VeltoWebEnd(), 0);
        ::close(event);
    }

    // Polls predicate every 10 ms until it holds (true) or 10 s passed (false).
    template <typename P>
    static bool waitUntil(P predicate)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string path(const std::string &name) const { return dir.path().toStdString() + "/" + name; }

    // Reads the eventfd until it is empty; returns the count it held.
    uint64_t drainEvent() const
    {
        uint64_t total = 0, v = 0;
        while (::read(event, &v, sizeof v) == sizeof v)
            total += v;
        return total;
    }

    // Waits for the worker's signal (20 s safety net); returns the count read.
    uint64_t waitEvent() const
    {
        pollfd p{event, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1)
            return 0;
        return drainEvent();
    }

    // Calls VeltoWebCloseUrl until it returns 0 (10 s safety net); returns how many -1 came first.
    int closeUrl() const
    {
        int busy = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (VeltoWebCloseUrl() != 0) {
            ++busy;
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "VeltoWebCloseUrl never returned 0";
                break;
            }
        }
        return busy;
    }

    // Polls the byte count until it reaches at least n (10 s safety net).
    static bool waitForBytes(int32_t n)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int32_t err = 0;
        while (VeltoWebGetBytesRead(&err) < n) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    struct Outcome {
        int32_t open = 0;      // VeltoWebOpenUrl
        int32_t read = 0;      // VeltoWebReadFile
        uint64_t signalCount = 0;  // count read from the eventfd
        int32_t bytes = 0;     // VeltoWebGetBytesRead after the signal
        int32_t errorFlag = 0;
    };

    // One file through the whole calling order.
    Outcome download(const std::string &url, const std::string &file)
    {
        Outcome o;
        o.open = VeltoWebOpenUrl(url.c_str(), file.c_str());
        if (o.open != 0)
            return o;
        drainEvent();
        o.read = VeltoWebReadFile(event);
        if (o.read == 0)
            o.signalCount = waitEvent();
        o.bytes = VeltoWebGetBytesRead(&o.errorFlag);
        closeUrl();
        o.signalCount += drainEvent();
        return o;
    }

    static bool exists(const std::string &file)
    {
        struct stat st{};
        return ::stat(file.c_str(), &st) == 0;
    }

    static std::string contents(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir dir;
    TestServer server;
    int event = -1;
};

}  // namespace veltoweb::test
