// The per-account gate: one holder, waiters woken oldest first, waits for a free gate, shutdown.
#include "Sync/AccountGate.h"

#include "Platform/Cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tessary {
namespace {

const Uuid accountA = *Uuid::parse("00000000-0000-4000-8000-00000000000A");
const Uuid accountB = *Uuid::parse("00000000-0000-4000-8000-00000000000B");

// Waits (without asserting any duration) until `count` tasks are parked on the account.
void awaitWaiters(const AccountGate& gate, const Uuid& account, std::size_t count) {
    while (gate.waiterCount(account) != count)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool isDone(const std::future<void>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TEST(AccountGate, SecondAcquirerWaitsForTheReleaseAndOtherAccountsNever) {
    AccountGate gate;
    gate.acquire(accountA);
    gate.acquire(accountB); // another account's gate is independent
    auto second = std::async(std::launch::async, [&] { gate.acquire(accountA); });
    awaitWaiters(gate, accountA, 1);
    EXPECT_FALSE(isDone(second));
    gate.release(accountA);
    second.get();
    EXPECT_TRUE(gate.isHeld(accountA));
    EXPECT_EQ(gate.waiterCount(accountA), 0u);
    gate.release(accountA);
    gate.release(accountB);
    EXPECT_FALSE(gate.hasState(accountA));
    EXPECT_FALSE(gate.hasState(accountB));
}

TEST(AccountGate, ReleaseWakesTheOldestWaiterOnly) {
    AccountGate gate;
    gate.acquire(accountA);
    std::atomic<int> holder{0};
    auto b = std::async(std::launch::async, [&] { gate.acquire(accountA); holder = 2; });
    awaitWaiters(gate, accountA, 1);
    auto c = std::async(std::launch::async, [&] { gate.acquire(accountA); holder = 3; });
    awaitWaiters(gate, accountA, 2);

    gate.release(accountA);
    b.get();
    EXPECT_EQ(holder, 2);
    EXPECT_FALSE(isDone(c));
    EXPECT_EQ(gate.waiterCount(accountA), 1u);

    gate.release(accountA);
    c.get();
    EXPECT_EQ(holder, 3);
    gate.release(accountA);
    EXPECT_FALSE(gate.hasState(accountA));
}

TEST(AccountGate, ReleaseOfAFreeGateChangesNothing) {
    AccountGate gate;
    gate.release(accountA);
    EXPECT_FALSE(gate.hasState(accountA));
    gate.acquire(accountA);
    EXPECT_TRUE(gate.isHeld(accountA));
    gate.release(accountA);
}

TEST(AccountGate, WaitUntilFree) {
    AccountGate gate;
    // Free gate: returns at once and takes nothing.
    gate.waitUntilFree(accountA);
    EXPECT_FALSE(gate.hasState(accountA));

    // Held gate: returns after the release, with the gate still free.
    gate.acquire(accountA);
    auto waiting = std::async(std::launch::async, [&] { gate.waitUntilFree(accountA); });
    awaitWaiters(gate, accountA, 1);
    gate.release(accountA);
    waiting.get();
    EXPECT_FALSE(gate.isHeld(accountA));

    // Stopped before it would park: returns at once although the gate is held.
    gate.acquire(accountA);
    std::stop_source stopped;
    stopped.request_stop();
    gate.waitUntilFree(accountA, stopped.get_token());
    EXPECT_EQ(gate.waiterCount(accountA), 0u);

    // Stopped while parked: leaves the list.
    std::stop_source later;
    auto parked = std::async(std::launch::async, [&] { gate.waitUntilFree(accountA, later.get_token()); });
    awaitWaiters(gate, accountA, 1);
    later.request_stop();
    parked.get();
    EXPECT_EQ(gate.waiterCount(accountA), 0u);
    gate.release(accountA);
    EXPECT_FALSE(gate.hasState(accountA));
}

TEST(AccountGate, AnAcquirerBehindAWaiterForTheFreeGateIsWokenToo) {
    AccountGate gate;
    gate.acquire(accountA);
    auto watcher = std::async(std::launch::async, [&] { gate.waitUntilFree(accountA); });
    awaitWaiters(gate, accountA, 1);
    auto acquirer = std::async(std::launch::async, [&] { gate.acquire(accountA); });
    awaitWaiters(gate, accountA, 2);
    gate.release(accountA);
    acquirer.get();
    EXPECT_TRUE(gate.isHeld(accountA));
    // The watcher either saw the free gate or finds it held again and waits for this release.
    gate.release(accountA);
    watcher.get();
    EXPECT_FALSE(gate.hasState(accountA));
}

TEST(AccountGate, ShutdownEndsAParkedAcquireWithCancellation) {
    AccountGate gate;
    gate.acquire(accountA);
    std::stop_source shutdown;
    auto parked = std::async(std::launch::async, [&] { gate.acquire(accountA, shutdown.get_token()); });
    awaitWaiters(gate, accountA, 1);
    shutdown.request_stop();
    EXPECT_THROW(parked.get(), CancellationError);
    EXPECT_EQ(gate.waiterCount(accountA), 0u);
    EXPECT_TRUE(gate.isHeld(accountA));
    gate.release(accountA);
}

} // namespace
} // namespace tessary
