#pragma once

#include <functional>

class QWidget;

// The window's first frame, and the work that waits for it.

// Runs f once the window's first frame is on screen (the event loop is about
// to wait for input with the window exposed), for work the first frame does
// not need.
void afterFirstFrame(QWidget *window, std::function<void()> f);

// Holds Qt's global thread pool to one thread until the window's first frame
// is on screen, then gives it back its size: Qt's raster engine splits large
// fills across that pool, and for a first paint's many small areas the
// hand-offs cost more than they save.
void paintFirstFrameOnOneThread(QWidget *window);
