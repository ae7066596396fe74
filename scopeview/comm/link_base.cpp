#include "link_base.h"

#include "link_platform.h"
#include "ui_language.h"

namespace QzProtocol {

namespace {
// The link whose receive thread this is, so that a link closing itself from Run does not wait for itself.
thread_local const Link* running_link = nullptr;
}  // namespace

Link::~Link() {
  // The classes that start a thread stop it in their own destructors, while Run can still report;
  // this only keeps a forgotten one from ending the program.
  if (run_thread_.joinable()) run_thread_.join();
}

void Link::StartRun() {
  if (run_thread_.joinable()) run_thread_.join();
  run_thread_ = std::thread([this] {
    running_link = this;
    Run();
  });
}

void Link::JoinRun() {
  if (OnRunThread() || !run_thread_.joinable()) return;
  run_thread_.join();
}

bool Link::OnRunThread() const { return running_link == this; }

std::string LinkText(const char* chinese, const char* english) { return LanguageText(chinese, english).toStdString(); }

std::string ReadSocketBlock(int fd, char* buffer, const std::atomic<int>& state, int running) {
  std::string bytes;
  for (;;) {
    const long count = os::ReadOnce(fd, buffer, kReceiveBlock);
    if (count > 0) bytes.append(buffer, static_cast<size_t>(count));
    if (count != static_cast<long>(kReceiveBlock) && !(count < 0 && !bytes.empty())) return bytes;
    // A full block: the rest may still be on its way; wait for it while the link runs.
    for (;;) {
      if (state.load() != running) return bytes;
      const os::Ready ready = os::WaitReadable(fd, kReceivePollMs);
      if (ready == os::Ready::kTimeout) continue;
      if (ready != os::Ready::kData) return bytes;
      break;
    }
  }
}

}  // namespace QzProtocol
