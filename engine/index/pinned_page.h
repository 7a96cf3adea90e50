// TPinnedPage: holds one page of an index file pinned in its cache and
// releases it when it goes away.
//
// A pin outlives its buffer when another process changed the table and the
// cache was discarded underneath (the file's generation then moved): such a
// pin is dropped without touching the freed page.
#pragma once

#include <cstdint>

namespace tessil {

class TIndexFile;
class TPage;

class TPinnedPage {
 public:
  TPinnedPage() = default;
  // Takes over the pin that `file` gave on `page`.
  TPinnedPage(TIndexFile& file, TPage* page);
  ~TPinnedPage() {
    if (page_ != nullptr) Release();
  }
  TPinnedPage(TPinnedPage&& other) noexcept;
  TPinnedPage& operator=(TPinnedPage&& other) noexcept;
  TPinnedPage(const TPinnedPage&) = delete;
  TPinnedPage& operator=(const TPinnedPage&) = delete;

  TPage* get() const { return page_; }
  TPage* operator->() const { return page_; }
  TPage& operator*() const { return *page_; }
  explicit operator bool() const { return page_ != nullptr; }
  // Gives the pin back now.
  void Release();

 private:
  TIndexFile* file_ = nullptr;
  TPage* page_ = nullptr;
  uint32_t generation_ = 0;
};

}  // namespace tessil
