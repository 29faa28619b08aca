// Termination requests (SIGTERM, SIGINT) taken by a handler of the program's own, which only
// writes a byte to a pipe: a thread waiting on the pipe learns of every request, whenever it
// comes, as the byte stays there until read. Used while an error box holds the game's main thread
// and by the controller tool, whose main thread rests in the wait for window events.
#pragma once

namespace kn {

enum class PipeByte {
    None,     // the time ran out
    Request,  // termination requests came: one or more, all those that waited are read
    Wake,     // signal_pipe_stop was called
};

// Starts taking SIGTERM and SIGINT; one taker at a time in a process. False, with the handlers
// left as they were, when it cannot (no pipe; Windows, which has no such signals to take).
bool signal_pipe_start();
// Waits at most `timeout_ms` (-1: no limit) for requests or the wake.
PipeByte signal_pipe_next(int timeout_ms);
// Puts back the handlers that were there before, then wakes the waiting thread: its next wait
// reads the requests that came until then, at once, and a later one gives Wake (as every wait
// after it does). However many requests came, the wake is never lost nor held back behind them.
void signal_pipe_stop();
// Closes the pipe, once no thread waits on it any more.
void signal_pipe_close();

}  // namespace kn
