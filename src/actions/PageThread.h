// Work of a list that runs on another thread than its page's (an asynchronous set's) and
// reaches the page's windows: the commands the table marks, and the page's controls read
// and written through references. The page's thread carries it out while the list's
// thread waits; the page decides which thread is its own (ActionPage::RunOnPageThread).
#pragma once

#include <functional>

class ActionPage;

// When the calling thread is not the page's, the page's thread runs `work` as part of
// the list innermost on this thread: inside its chain of calls, with a value refused or
// an exception thrown there coming back to this thread. True then, also when the page's
// window is gone and nothing ran; false when the caller runs `work` itself.
bool RunOnPageThreadForList(ActionPage& page, const std::function<void()>& work);
