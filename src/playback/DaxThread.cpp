/*
 * Drives a subclass on its own thread: StartHook, then Step until termination is asked for, then
 * EndHook. running_ is cleared last, so Running turns false only after EndHook is done.
 */
#include "playback/DaxThread.h"

#include <exception>
#include <string>

#include "foundation/Log.h"

namespace dax::playback {

TDaxThread::~TDaxThread() {
  Stop();
}

void TDaxThread::Start() {
  // A started thread blocks a restart until Stop has joined it, even one whose Run has already
  // returned.
  if (thread_.joinable()) return;
  terminate_.store(false);
  running_.store(true);
  thread_ = std::thread([this] { Run(); });
}

void TDaxThread::Stop() {
  RequestTerminate();
  events_.Close();
  if (thread_.joinable()) thread_.join();
}

void TDaxThread::Run() {
  try {
    StartHook();
    while (!terminate_.load()) Step();
  } catch (const std::exception& e) {
    // A failed step ends the thread; the owner sees it no longer running.
    Log().Write(std::string("Thread ended by an error: ") + e.what());
  } catch (...) {
    Log().Write("Thread ended by an error");
  }
  try {
    EndHook();
  } catch (...) {
  }
  running_.store(false);
}

}  // namespace dax::playback
