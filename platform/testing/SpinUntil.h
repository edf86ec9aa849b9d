#pragma once
// Runs the event loop until a condition holds, for tests that wait on work
// the loop delivers (a socket, a worker thread's result). False when it took
// over the time limit, so a test fails instead of hanging.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace uitest {

template <class Done>
bool spinUntil(Done done, int milliseconds = 20000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace uitest
