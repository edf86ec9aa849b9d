#pragma once
// Driving code that blocks in a modal window. whenModal queues an action for
// the next window that shows modally (a hook on the show, no polling); the
// action runs once that window's own event loop is running and must close the
// window. A modal window no action was queued for, an action that leaves its
// window open, or an action whose window does not show (by the end of the
// test, or within a few seconds of a running event loop) fails the test, and
// the window is hidden so the blocked call returns instead of hanging.
#include <functional>
#include <source_location>

class QWidget;

namespace uitest {

void whenModal(std::function<void(QWidget*)> action,
               std::source_location where = std::source_location::current());

// Set up by the GUI test main once the QApplication exists; undone before it goes.
void installModalWatch();
void removeModalWatch();

}  // namespace uitest
