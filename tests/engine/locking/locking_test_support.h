// What the locking tests share: a fixture with short lock retries, a probe
// that tells which bytes of a file other descriptions hold, and child
// processes that work on the same folder as the test.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/locking/data_directory_locks.h"
#include "platform/os_file.h"
#include "tests/crypto/test_support.h"

namespace tessil {

using namespace std::chrono_literals;

// Long enough for anything that is expected to happen, even under sanitizers.
inline constexpr std::chrono::milliseconds kPatience = 20s;
// How long a process is watched to see that it keeps waiting.
inline constexpr std::chrono::milliseconds kStillWaiting = 300ms;

// Stops the engine, lets `change` edit its settings and starts it again.
inline void RestartEngine(const std::function<void(TEngineSettings&)>& change) {
  TDataEngine& engine = TDataEngine::Instance();
  engine.Stop();
  change(engine.settings);
  engine.Start();
}

// Table locks with the engine's own patience, for a test whose processes
// write at once and must wait for each other however loaded the machine is.
inline void UsePatientTableLocks() {
  const TEngineSettings defaults;
  TEngineSettings& settings = TDataEngine::Instance().settings;
  settings.table_read_lock_retry_count = defaults.table_read_lock_retry_count;
  settings.table_read_lock_wait_time = defaults.table_read_lock_wait_time;
  settings.table_write_lock_retry_count = defaults.table_write_lock_retry_count;
  settings.table_write_lock_wait_time = defaults.table_write_lock_wait_time;
  settings.table_trans_lock_retry_count = defaults.table_trans_lock_retry_count;
  settings.table_trans_lock_wait_time = defaults.table_trans_lock_wait_time;
}

// Table locks give up after a few quick tries, so that a refusal shows fast;
// the engine's own settings come back afterwards.
class LockingTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kQuickRetries = 10;
  static constexpr uint16_t kQuickWait = 2;

  void SetUp() override {
    saved_ = engine.settings;
    RestartEngine([](TEngineSettings& settings) {
      settings.table_read_lock_retry_count = kQuickRetries;
      settings.table_read_lock_wait_time = kQuickWait;
      settings.table_write_lock_retry_count = kQuickRetries;
      settings.table_write_lock_wait_time = kQuickWait;
      settings.table_trans_lock_retry_count = kQuickRetries;
      settings.table_trans_lock_wait_time = kQuickWait;
    });
  }
  void TearDown() override {
    engine.Stop();
    engine.settings = saved_;
  }

  TDataEngine& engine = TDataEngine::Instance();

 private:
  TEngineSettings saved_;
};

// The tables of a folder on disk as its lock file sees them: its *.dat files
// without the extension, listed in the order the folder lists them.
inline TFolderTables TablesOnDisk(const std::string& folder) {
  return {.list =
              [folder] {
                std::vector<std::string> names;
                for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                  if (entry.path().extension() == ".dat") {
                    names.push_back(entry.path().stem().string());
                  }
                }
                return names;
              },
          .exists =
              [folder](std::string_view name) {
                return std::filesystem::exists(std::filesystem::path(folder) /
                                               (std::string(name) + ".dat"));
              }};
}

// Opens the lock file of `folder` (ending with a path delimiter) as a new
// folder object does.
inline std::unique_ptr<TDataDirectoryLocks> OpenLocks(const std::string& folder) {
  auto locks = std::make_unique<TDataDirectoryLocks>(folder, false, folder);
  locks->OpenLockFile(TablesOnDisk(folder));
  return locks;
}

// The bytes of a lock file, spelled out: counter, L (its own 4 bytes plus the
// names), then each name as a length byte and its characters.
inline std::string ListBytes(int32_t counter, const std::vector<std::string>& names) {
  std::string body;
  for (const std::string& name : names)
    body += char(name.size()) + name;
  std::string bytes(8, '\0');
  StoreLE<int32_t>(reinterpret_cast<uint8_t*>(bytes.data()), counter);
  StoreLE<int32_t>(reinterpret_cast<uint8_t*>(bytes.data()) + 4, int32_t(body.size() + 4));
  return bytes + body;
}

// A description of its own on a file: it conflicts with every lock that any
// engine file holds, in this process or another.
class TLockProbe {
 public:
  explicit TLockProbe(const std::string& path) {
    const bool opened =
        file_.Open(path, TOsAccess::kReadWrite) || file_.Open(path, TOsAccess::kRead);
    EXPECT_TRUE(opened) << path;
  }
  // Whether nobody holds any of the `length` bytes at `offset`.
  bool IsFree(int64_t offset, int64_t length = 1) const {
    if (!file_.LockRange(offset, length)) return false;
    file_.UnlockRange(offset, length);
    return true;
  }

 private:
  TOsFile file_;
};

// A range of a file and whether nobody should hold any of its bytes.
struct TExpectedRange {
  int64_t offset;
  int64_t length;
  bool free;
};

// Checks every range of `ranges` with `probe`; `context` names the case.
inline void ExpectRanges(const TLockProbe& probe, const std::vector<TExpectedRange>& ranges,
                         const std::string& context) {
  for (const TExpectedRange& range : ranges) {
    EXPECT_EQ(probe.IsFree(range.offset, range.length), range.free)
        << context << ": " << range.length << " bytes at " << range.offset;
  }
}

// A forked process that works on the same folder as the test. Before its
// work it stops and restarts the engine, which closes every file it inherited
// (and with them its share of the parent's open file descriptions): whatever
// it locks it opens itself, as a separate program would. It exits after its
// work, or when the parent goes quiet for longer than kPatience.
class TChildProcess {
 public:
  using TWork = std::function<void(TChildProcess&)>;
  static constexpr int32_t kReady = -1;

  explicit TChildProcess(const TWork& work) {
    // A child that died makes Send fail instead of ending the test program.
    signal(SIGPIPE, SIG_IGN);
    int down[2];
    int up[2];
    if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      RunChild(work, down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    in_ = up[0];
    out_ = down[1];
    EXPECT_EQ(Receive(kPatience), kReady) << "the child did not start";
  }
  ~TChildProcess() {
    Kill();
    close(in_);
    close(out_);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Either side: a number for the other.
  void Send(int32_t value) const {
    if (write(out_, &value, sizeof value) != sizeof value) throw std::runtime_error("send");
  }
  // Either side: the next number from the other; nothing after `timeout` or
  // once the other side has gone.
  std::optional<int32_t> Receive(std::chrono::milliseconds timeout) const {
    pollfd ready{.fd = in_, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    int32_t value = 0;
    if (read(in_, &value, sizeof value) != sizeof value) return std::nullopt;
    return value;
  }
  // Child side: waits for `signal` from the parent; ends the child otherwise.
  void Await(int32_t signal) const {
    if (Receive(kPatience) != signal) throw std::runtime_error("no signal from the parent");
  }
  // Ends the child at once, as a crash would.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  [[noreturn]] void RunChild(const TWork& work, int in, int out) {
    in_ = in;
    out_ = out;
    int status = 1;
    try {
      RestartEngine([](TEngineSettings&) {});
      Send(kReady);
      work(*this);
      status = 0;
    } catch (...) {
    }
    _exit(status);
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace tessil
