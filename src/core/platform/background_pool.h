#pragma once

// A pool for long background work that must not take the cores from the UI thread: its threads run
// at a lower scheduling priority than the program's other threads. On a two-core machine a scan's
// workers, the database thread and the UI thread otherwise share the cores evenly, and each of the
// UI thread's turns takes two or three times its own CPU time in wall-clock time. Once lowered, a
// thread's priority cannot be raised again without privileges, which is why these threads are
// their own and never the global pool's.

class QThreadPool;

namespace velmora {

QThreadPool *backgroundPool();

// Lowers the calling thread's priority (once per thread; nothing where the system has no such
// thing). Only for threads of the program's own that do nothing else.
void lowerCurrentThreadPriority();

} // namespace velmora
