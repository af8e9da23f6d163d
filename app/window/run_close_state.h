#pragma once

// Shared window logic (CMake target quellary_window_logic, no toolkit): app/window/*.h. A face
// implements WindowFace (window_face.h) and forwards its events to WindowCore (window_core.h),
// which keeps this state; a face needs it only through WindowCore.
// This header: whether a status check run is in progress, and a close asked during it.

namespace quellary {

// A close asked while a run is in progress waits for the run's end, with the window still
// showing; a close asked at any other time takes effect at once.
class RunCloseState {
public:
    bool runInProgress() const { return m_runInProgress; }
    bool closeAskedDuringRun() const { return m_closeAsked; }

    // A run starts. False, changing nothing, when one is in progress already.
    bool startRun();

    // The run has ended, however it ended. True when a close was asked during it: the window
    // closes now. The request is used up either way.
    bool endRun();

    // A close is asked. True when the window closes now; false while a run is in progress, which
    // remembers the request for its end.
    bool askClose();

private:
    bool m_runInProgress = false;
    bool m_closeAsked = false;
};

} // namespace quellary
