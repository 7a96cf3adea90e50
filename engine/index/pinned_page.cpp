/*
 * Implements the move-only pin. The constructor records the file's generation. Moves hand the page
 * pointer over and null the source. Release returns the buffer only while that generation still
 * matches.
 */
#include "engine/index/pinned_page.h"

#include <utility>

#include "engine/index/index_file.h"

namespace tessil {

TPinnedPage::TPinnedPage(TIndexFile& file, TPage* page)
    : file_(&file), page_(page), generation_(file.Generation()) {}

TPinnedPage::TPinnedPage(TPinnedPage&& other) noexcept
    : file_(other.file_),
      page_(std::exchange(other.page_, nullptr)),
      generation_(other.generation_) {}

TPinnedPage& TPinnedPage::operator=(TPinnedPage&& other) noexcept {
  if (this != &other) {
    // Gives back any pin this object already holds before taking over the other's.
    Release();
    file_ = other.file_;
    page_ = std::exchange(other.page_, nullptr);
    generation_ = other.generation_;
  }
  return *this;
}

void TPinnedPage::Release() {
  if (page_ != nullptr && file_->Generation() == generation_) file_->ReleaseBuffer(page_);
  page_ = nullptr;
}

}  // namespace tessil
