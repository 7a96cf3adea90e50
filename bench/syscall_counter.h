// TSyscallCounter: counts the system calls this thread makes between Start
// and Stop, through the kernel's raw_syscalls:sys_enter tracepoint. Where
// the kernel does not let the process count them, Available() is false.
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace tessil {

class TSyscallCounter {
 public:
  TSyscallCounter() {
    uint64_t id = 0;
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
      if (std::ifstream(path) >> id) break;
    }
    if (id == 0) return;
    perf_event_attr attribute{};
    attribute.type = PERF_TYPE_TRACEPOINT;
    attribute.size = sizeof(attribute);
    attribute.config = id;
    attribute.disabled = 1;
    fd_ = int(syscall(SYS_perf_event_open, &attribute, 0, -1, -1, 0));
  }
  ~TSyscallCounter() {
    if (fd_ >= 0) close(fd_);
  }
  TSyscallCounter(const TSyscallCounter&) = delete;
  TSyscallCounter& operator=(const TSyscallCounter&) = delete;

  bool Available() const { return fd_ >= 0; }
  void Start() const {
    if (!Available()) return;
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  // The calls since Start, less the one that stops the count.
  uint64_t Stop() const {
    if (!Available()) return 0;
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    uint64_t count = 0;
    if (read(fd_, &count, sizeof(count)) != sizeof(count)) return 0;
    return count > 0 ? count - 1 : 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace tessil
