// TIndexFile: the index file of a table: a 512-byte header, the 32 index
// definitions, then the pages of every index's B+-tree, which are the
// buffers of the cache (TPage). Header, definitions and pages are enciphered
// with the table's cipher.
//
// What it owns: the definitions (slot 0 primary, 1-30 secondary, 31
// full-text), one key layout per used index (rebuilt when its definition or
// the table's locale changes), and the page cache of its base.
//
// Life cycle: Create (a new table) or OpenIndexFile; then keys are found,
// inserted and deleted through the trees (TIndexTree does the work); the
// owning table writes the changes (FlushBuffers, WriteHeader,
// WriteDefinitions).
//
// Pages: every page is in exactly one tree, on the free chain (FirstFreePage,
// linked through NextPage, entry count 0) or on the full-text parameter
// chain (AuxiliaryPage(31)). Page numbers run from 1 to NextPageNumber() - 1;
// any other number read from the file is damage (8965).
//
// Table changes: when a page read finds that another process changed the
// table, the cache is gone; the generation moves (so that pins of the old
// cache are dropped unreleased) and the operation starts over once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "engine/buffers/buffered_file.h"
#include "engine/index/index_path.h"
#include "engine/index/key_layout.h"
#include "engine/index/page.h"
#include "engine/index/pinned_page.h"
#include "engine/index/text_index_parameters.h"
#include "engine/storage/table_definition.h"

namespace tessil {

class TDataFile;

using TKeyBytes = std::vector<uint8_t>;

class TIndexFile : public TBufferedFile {
 public:
  // Thrown by ReadPage when the table changed underneath; the public
  // operations catch it and start over.
  struct TTableChanged {};

  // `data_file` is the table's open data file: fields, locale, page size.
  TIndexFile(TTableFileOwner& owner, const TDataFile& data_file);

  // Creates the file for the validated `definition`: the primary and
  // secondary indexes in slots 0 on, the full-text index in slot 31; writes
  // the header and the definitions. Raises 8961 for a bad index page size.
  void Create(const TTableDefinition& definition);
  // Opens the file and reads header and definitions: 12035 for an older
  // version, 12036 for a foreign file, 8965 for a damaged header, 9217 for a
  // short file, 8961 when the data header's index page size is out of range.
  void OpenIndexFile();
  void ReadDefinitions();
  // Writes the definitions when they changed or when forced.
  void WriteDefinitions(bool force);

  // --- definitions -----------------------------------------------------------------
  // Requires index < 32.
  const TIndexDefinition& Definition(uint8_t index) const { return definitions_[index]; }
  bool IsDefined(uint8_t index) const;
  // Replaces a definition; requires its index to be empty (root 0).
  void SetDefinition(uint8_t index, const TIndexDefinition& definition);

  // --- header --------------------------------------------------------------------------
  uint32_t FirstFreePage() const;
  uint32_t NextPageNumber() const;
  uint8_t SecondaryIndexCount() const;
  uint32_t RootPage(uint8_t index) const;
  void SetRootPage(uint8_t index, uint32_t page);
  uint32_t AuxiliaryPage(uint8_t index) const;
  void SetAuxiliaryPage(uint8_t index, uint32_t page);

  // --- keys ----------------------------------------------------------------------------
  // The layout of a defined index; 8965 for an undefined or damaged one.
  const TKeyLayout& Layout(uint8_t index);
  // Writes the key of `record` in index `index` (KeySize bytes) to `key`.
  void BuildKey(uint8_t index, const uint8_t* record, uint8_t* key);
  // -1, 0 or 1 in the order of index `index`, over the first `length` bytes.
  int CompareKeys(uint8_t index, const uint8_t* a, const uint8_t* b, uint32_t length);

  // --- trees (8965 for a damaged tree) ------------------------------------------------
  // True when index `index` holds `key`; `path` then leads to it and holds
  // its record slot, else it leads to the first entry after `key` (the
  // nearest).
  bool FindKey(uint8_t index, const uint8_t* key, TIndexPath& path);
  // Adds `key` pointing to record slot `slot`. Raises 9729 when the index
  // holds an equal key, 9479 when the file is full.
  void InsertKey(uint8_t index, const uint8_t* key, uint32_t slot);
  // Removes `key`; 8965 when the index does not hold it.
  void DeleteKey(uint8_t index, const uint8_t* key);
  // Deletes `old_key` and inserts `new_key` for `slot`; when the insert
  // fails (9729, 9479), `old_key` is put back before the error goes on.
  void ReplaceKey(uint8_t index, const uint8_t* old_key, const uint8_t* new_key, uint32_t slot);
  // The number of keys before the position `path` leads to, and the keys of
  // an index: from the subtree counts in as many page reads as the tree is
  // deep; the full-text index, which keeps no counts, walks its leaves.
  // KeyPosition raises 8965 for a path the tree no longer has.
  uint32_t KeyPosition(const TIndexPath& path);
  uint32_t KeyCount(uint8_t index);

  // --- full-text index ------------------------------------------------------------------
  // The keys of the words of `text`, the value of field `field_number` in the
  // record with `record_id`: one per distinct word that is not a stop word.
  std::vector<TKeyBytes> TextIndexKeys(uint16_t field_number, std::string_view text,
                                       int32_t record_id, const TTextIndexParameters& parameters);
  // The stored parameters, or the defaults when none are stored; 8965 for a
  // damaged chain.
  TTextIndexParameters ReadTextIndexParameters();
  // Stores `parameters` in a new chain, freeing the old one.
  void WriteTextIndexParameters(const TTextIndexParameters& parameters);

  // --- pages ----------------------------------------------------------------------------
  // Page `number`, pinned, read for index `index` (or kNoIndex). Raises 8965
  // for a number outside the file or a cached page of another index; throws
  // TTableChanged when the table changed underneath.
  TPinnedPage ReadPage(int index, uint32_t number);
  // A page of `type` for `index`, from the free chain or appended. Raises
  // 8965 for a damaged free chain, 9479 when the file is full.
  TPinnedPage AllocatePage(int index, TPageType type);
  // Puts `page` at the front of the free chain.
  void FreePage(TPage& page);
  // Moves whenever a read found the cache discarded.
  uint32_t Generation() const { return generation_; }
  [[noreturn]] void RaiseIndexCorrupt() const { RaiseCorrupt(); }
  // Raises 9729 (TESSIL_KEYVIOL) naming the table and index `index`.
  [[noreturn]] void RaiseKeyViolation(uint8_t index) const;

  // --- sizes for the cache ------------------------------------------------------------
  uint32_t DiskBufferSize() const override;
  uint32_t MemoryBufferSize() const override;
  uint64_t HeaderSize() const override;
  uint32_t BufferCount() const override { return NextPageNumber() - 1; }

 protected:
  std::unique_ptr<TBuffer> NewBuffer() override;
  void AddBufferCount() override;
  void ResetCounts() override;
  void BufferLimits(int32_t& size_limit, int32_t& count_limit) const override;
  void BeforeHeaderWrite() override;

 private:
  void SetFirstFreePage(uint32_t page);
  // Raises 11016 (TESSIL_OSENOMEM).
  [[noreturn]] void RaiseOutOfMemory() const;
  void CheckPageSize() const;
  void CheckHeader() const;
  // Runs `operation`, once more when the table changed underneath.
  template <typename Operation>
  auto Restarting(Operation operation);
  std::vector<uint8_t> ReadParameterStream(uint32_t first);
  void WriteParameterStream(const std::vector<uint8_t>& stream);
  void FreeParameterChain(uint32_t first);

  const TDataFile& data_file_;
  std::array<TIndexDefinition, kIndexDefinitionCount> definitions_;
  std::array<std::unique_ptr<TKeyLayout>, kIndexDefinitionCount> layouts_;
  bool definitions_dirty_ = false;
  uint32_t generation_ = 0;
};

template <typename Operation>
auto TIndexFile::Restarting(Operation operation) {
  try {
    try {
      return operation();
    } catch (const TTableChanged&) {
      // The cache is gone and the header was read again: start over.
    }
    try {
      return operation();
    } catch (const TTableChanged&) {
      RaiseCorrupt();
    }
  } catch (const std::bad_alloc&) {
    // Sizes read from the file are bounded by it, so only a machine out of
    // memory gets here; callers see it as an engine error all the same.
    RaiseOutOfMemory();
  }
}

}  // namespace tessil
