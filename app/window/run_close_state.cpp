/*
 * Two flags defer a close asked during a run: askClose records it, and endRun reports it once and
 * clears both.
 */
#include "app/window/run_close_state.h"

namespace quellary {

bool RunCloseState::startRun()
{
    if (m_runInProgress)
        return false;
    m_runInProgress = true;
    return true;
}

bool RunCloseState::endRun()
{
    m_runInProgress = false;
    const bool close = m_closeAsked;
    m_closeAsked = false;
    return close;
}

bool RunCloseState::askClose()
{
    if (!m_runInProgress)
        return true;
    m_closeAsked = true;
    return false;
}

} // namespace quellary
