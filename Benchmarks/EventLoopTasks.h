// Running a view-model operation to its end from a benchmark's main function: the event loop turns
// until the coroutine has finished, for at most a minute.
#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>

namespace tessary::bench {

// Whether the operation ended in time.
template <typename Start> bool finish(Start start) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await start();
        done = true;
    };
    run();
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done;
}

} // namespace tessary::bench
