/*
 * Keeps a session's private folder and its table passwords. MoveBetween bumps passwords_version_
 * on every move between the active and removed lists, and AddPassword bumps it when it makes a new
 * password. RequestPassword compares that counter before and after each callback, so a callback
 * must add its password through AddPassword on this session before answering true.
 */
#include "engine/core/data_session.h"

#include <algorithm>
#include <filesystem>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

// ProgressStep divides this: 20 steps give 5, and 3 steps give 33 under integer division.
constexpr uint16_t kWholeProgress = 100;
constexpr char kPathSeparator = '/';

constexpr const char* kFallbackFolder = ".";

// Appends '/' only when it is missing, so "tmp" and "tmp/" both become "tmp/".
std::string WithTrailingSeparator(std::string_view folder) {
  std::string result(TrimBlanks(folder));
  if (!result.ends_with(kPathSeparator)) result += kPathSeparator;
  return result;
}

// The system's temporary or the current folder; "." when the system cannot
// tell (a missing TMPDIR, a deleted working folder).
template <typename Query>
std::string SystemFolder(Query query) {
  std::error_code error;
  const std::filesystem::path folder = query(error);
  return error ? kFallbackFolder : folder.string();
}

// Serves either list and returns the first password whose Matches accepts the text, or end().
template <typename List>
auto FindByText(List& list, std::string_view text) {
  return std::find_if(list.begin(), list.end(),
                      [text](const auto& password) { return password->Matches(text); });
}

}  // namespace

// A folder is always set here, so PrivateDirectory falls back to the current folder only after
// SetPrivateDirectory("") clears it.
TDataSession::TDataSession() {
  SetPrivateDirectory(SystemFolder(
      [](std::error_code& error) { return std::filesystem::temp_directory_path(error); }));
}

uint16_t TDataSession::ProgressStep() const {
  const uint16_t steps = settings_.progress_steps;
  return steps == 0 ? kWholeProgress : kWholeProgress / steps;
}

std::string TDataSession::PrivateDirectory() const {
  if (!private_directory_.empty()) return private_directory_;
  return WithTrailingSeparator(
      SystemFolder([](std::error_code& error) { return std::filesystem::current_path(error); }));
}

void TDataSession::SetPrivateDirectory(std::string_view folder) {
  private_directory_ = folder.empty() ? std::string() : WithTrailingSeparator(folder);
}

TDataPassword* TDataSession::AddPassword(std::string_view text) {
  if (text.empty()) return nullptr;
  // An already active text changes nothing, not even the version, so a callback that re-adds it
  // does not count as supplying a password.
  if (auto active = FindByText(active_, text); active != active_.end()) return active->get();
  if (auto removed = FindByText(removed_, text); removed != removed_.end()) {
    MoveBetween(removed_, removed, active_);
  } else {
    ++passwords_version_;
    active_.push_back(std::make_unique<TDataPassword>(text));
  }
  // Both branches append to active_, so the last element is the password just made active.
  return active_.back().get();
}

void TDataSession::RemovePassword(std::string_view text) {
  if (auto active = FindByText(active_, text); active != active_.end()) {
    MoveBetween(active_, active, removed_);
  }
}

void TDataSession::RemoveAllPasswords() {
  // Taking from the end keeps each erase cheap; removed_ receives the passwords in reverse order.
  while (!active_.empty())
    MoveBetween(active_, active_.end() - 1, removed_);
}

void TDataSession::MoveBetween(TPasswordList& from, TPasswordList::iterator password,
                               TPasswordList& to) {
  ++passwords_version_;
  // The pointer is moved out before the erase; erasing first would destroy the password itself.
  to.push_back(std::move(*password));
  from.erase(password);
}

TDataPassword* TDataSession::FindPassword(const TPasswordCheck& check) const {
  auto found = std::find_if(active_.begin(), active_.end(),
                            [&check](const auto& password) { return password->Fits(check); });
  return found == active_.end() ? nullptr : found->get();
}

TDataPassword* TDataSession::FindPasswordByText(std::string_view text) const {
  auto found = FindByText(active_, text);
  return found == active_.end() ? nullptr : found->get();
}

bool TDataSession::AskPassword() const {
  return password_callback_ ? password_callback_() : false;
}

// A true answer that left the passwords as they were cannot make the next
// search succeed; asking again would never end.
TDataPassword& TDataSession::RequestPassword(const TPasswordCheck& check, std::string_view table,
                                             std::string_view database) {
  for (;;) {
    if (TDataPassword* found = FindPassword(check)) return *found;
    // AddPassword and MoveBetween bump the counter, so an unchanged value afterwards means the
    // callback supplied nothing.
    const uint64_t version = passwords_version_;
    if (!AskPassword() || passwords_version_ == version) {
      TDataEngine::Instance().RaiseError(TESSIL_NOTSUFFTABLERIGHTS,
                                         {.database = database, .table = table});
    }
  }
}

TDataPassword& TDataSession::PasswordForNewTable(std::string_view text, std::string_view table) {
  if (!TDataPassword::IsValidTablePassword(text)) {
    TDataEngine::Instance().RaiseError(TESSIL_INVALIDPASSWORD, {.table = table});
  }
  // A text that passes the check is not empty, so AddPassword returns a password here, possibly
  // one already active.
  return *AddPassword(text);
}

}  // namespace tessil
