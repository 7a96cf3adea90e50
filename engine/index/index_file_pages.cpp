// The pages of a TIndexFile: reading them checked, allocating and freeing
// them through the free chain, and the full-text parameter chain.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/index/index_file.h"
#include "engine/storage/data_file.h"

namespace tessil {
namespace {

// The engine's defaults under `locale`, built once per locale: building them
// sorts the stop words through the locale, which every record edit of a
// table with a text index would pay for again. They depend on nothing else.
const TTextIndexParameters& DefaultTextIndexParameters(uint32_t locale) {
  static std::mutex guard;
  static std::map<uint32_t, TTextIndexParameters> built;
  std::lock_guard lock(guard);
  auto it = built.find(locale);
  if (it == built.end()) it = built.emplace(locale, TTextIndexParameters(locale)).first;
  return it->second;
}

}  // namespace

TPinnedPage TIndexFile::ReadPage(int index, uint32_t number) {
  if (number == 0 || number > BufferCount()) RaiseCorrupt();
  TBuffer* buffer = GetBuffer(nullptr, index, number);
  if (buffer == nullptr) {
    ++generation_;
    throw TTableChanged{};
  }
  TPinnedPage page(*this, static_cast<TPage*>(buffer));
  // A cached page set up for another index is in two places at once.
  if (index != kNoIndex && page->IndexNumber() != index) RaiseCorrupt();
  return page;
}

TPinnedPage TIndexFile::AllocatePage(int index, TPageType type) {
  TPinnedPage page;
  if (const uint32_t number = FirstFreePage(); number != 0) {
    page = ReadPage(kNoIndex, number);
    const uint32_t next = page->NextPage();
    // A page with entries, or one pinned by someone else, is in use: the
    // chain runs into a tree or comes round to a page it gave out before.
    const bool in_use = page->EntryCount() != 0 || page->pin_count > 1;
    if (in_use || next == number || next > BufferCount()) RaiseCorrupt();
    SetFirstFreePage(next);
    page->Clear(index);
  } else {
    // Appending never reads, so it never finds the table changed.
    page = TPinnedPage(*this, static_cast<TPage*>(GetBuffer(nullptr, index, BufferCount() + 1)));
  }
  page->SetType(type);
  return page;
}

void TIndexFile::FreePage(TPage& page) {
  page.MakeFree(FirstFreePage());
  SetFirstFreePage(page.buffer_number);
}

std::vector<TKeyBytes> TIndexFile::TextIndexKeys(uint16_t field_number, std::string_view text,
                                                 int32_t record_id,
                                                 const TTextIndexParameters& parameters) {
  const TKeyLayout& layout = Layout(kFullTextIndex);
  const TFieldDefinition* field = data_file_.FieldByNumber(field_number);
  TLocaleStringList words(data_file_.LocaleID());
  const TWordSplitOptions options{.include_chars = parameters.include_chars,
                                  .space_chars = parameters.space_chars,
                                  .wildcard = false,
                                  .counting = true};
  SplitTextIndexWords(GetDisplayName(), field != nullptr ? field->name : std::string(), text,
                      options, words);
  std::vector<TKeyBytes> keys;
  for (const TLocaleStringList::TItem& word : words) {
    if (parameters.stop_words.Find(word.text).found) continue;
    TKeyBytes& key = keys.emplace_back(layout.KeySize());
    layout.BuildTextKey(field_number, word.text, record_id, key.data());
  }
  return keys;
}

TTextIndexParameters TIndexFile::ReadTextIndexParameters() {
  const uint32_t locale = data_file_.LocaleID();
  const uint32_t first = AuxiliaryPage(kFullTextIndex);
  if (first == 0) return DefaultTextIndexParameters(locale);
  const std::vector<uint8_t> stream = Restarting([&] { return ReadParameterStream(first); });
  std::optional<TTextIndexParameters> parameters = TTextIndexParameters::Decode(locale, stream);
  if (!parameters) RaiseCorrupt();
  return std::move(*parameters);
}

std::vector<uint8_t> TIndexFile::ReadParameterStream(uint32_t first) {
  std::vector<uint8_t> stream;
  uint32_t pages = 0;
  const uint32_t existing = ExistingBufferCount();
  for (uint32_t number = first; number != 0;) {
    // More pages than the file holds means the chain runs in a cycle.
    if (++pages > existing) RaiseCorrupt();
    TPinnedPage page = ReadPage(kNoIndex, number);
    if (page->Type() != TPageType::kParameter) RaiseCorrupt();
    stream.insert(stream.end(), page->Data(), page->Data() + page->EntryCount());
    number = page->NextPage();
  }
  return stream;
}

void TIndexFile::WriteTextIndexParameters(const TTextIndexParameters& parameters) {
  const std::vector<uint8_t> stream = parameters.Encode();
  Restarting([&] { WriteParameterStream(stream); });
}

void TIndexFile::WriteParameterStream(const std::vector<uint8_t>& stream) {
  FreeParameterChain(AuxiliaryPage(kFullTextIndex));
  SetAuxiliaryPage(kFullTextIndex, 0);
  const uint32_t room = MemoryBufferSize();
  // Written back to front, so that each page knows its successor.
  uint32_t next = 0;
  for (size_t end = stream.size(); end > 0;) {
    const size_t begin = (end - 1) / room * room;
    TPinnedPage page = AllocatePage(kNoIndex, TPageType::kParameter);
    std::fill(page->Data(), page->Data() + room, 0);
    std::copy(stream.begin() + ptrdiff_t(begin), stream.begin() + ptrdiff_t(end), page->Data());
    page->SetRawUsed(uint32_t(end - begin));
    page->SetNextPage(next);
    next = page->buffer_number;
    end = begin;
  }
  SetAuxiliaryPage(kFullTextIndex, next);
}

void TIndexFile::FreeParameterChain(uint32_t first) {
  // Walked whole first: freeing a chain that runs in a cycle would tie the
  // free chain into a knot.
  ReadParameterStream(first);
  for (uint32_t number = first; number != 0;) {
    TPinnedPage page = ReadPage(kNoIndex, number);
    number = page->NextPage();
    FreePage(*page);
  }
}

}  // namespace tessil
