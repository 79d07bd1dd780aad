// Work that waits until a window is on the screen.
#pragma once

#include <functional>

class QWidget;

namespace tenmark {

// Runs `work` once from the event loop after `widget`'s window is first exposed (mapped and
// drawable), so that it is no part of what a user waits for before the window appears. Nothing
// runs when the widget goes first.
void whenShown(QWidget* widget, std::function<void()> work);

}  // namespace tenmark
