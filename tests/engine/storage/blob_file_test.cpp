/*
 * Tests the BLOB file, which stores each value as a linked chain of fixed-size blocks after a file
 * header, each block carrying an 18-byte header ahead of its data part. TBlobTable holds a
 * temporary folder, one TChangingTable owner and the current TBlobFile. Create makes a fresh file,
 * Finish writes it out and drops the object, and Open reads the file back from disk. Patch and
 * FlipBit edit the bytes between Finish and Open, so the reopened file meets the damage. Outcome
 * turns each action into 0, kChanged or an engine error code, so tables of cases can list the
 * expected result of reading, freeing and rewriting.
 */
#include "engine/storage/blob_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "consts/data_types.h"
#include "crypto/compression.h"
#include "crypto/engine_cipher.h"
#include "engine/core/coding.h"
#include "tests/engine/storage/test_table.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

// Each block gives its first 18 bytes to its header, so at 512 bytes a block carries 494 bytes of
// value; a 1000-byte value fills 494 + 494 + 12.
constexpr uint32_t kBlockSize = 512;
constexpr uint32_t kDataPart = kBlockSize - 18;
// Outcome of a read that met a block of another owner.
constexpr uint32_t kChanged = 1;

// Block header fields and the file header fields the tests edit.
constexpr uint32_t kNextAt = 4;
// A 2-byte count, read as uint16_t: how many bytes of the block's data part the value uses.
constexpr uint32_t kUsedAt = 8;
// Holds the change number passed to WriteBlob; a read with another change number reports kChanged
// instead of returning the bytes.
constexpr uint32_t kOwnerAt = 10;
// The value's stored size; only the first block carries it, and later blocks hold 0.
constexpr uint32_t kTotalAt = 14;
// This and the next offset are in the file header, reached through BlockAt(0), which is 0.
constexpr uint32_t kFirstFreeAt = 25;
constexpr uint32_t kNextBlockNumberAt = 29;

// Level 0 stores the bytes as given; a level above 0 has WriteBlob compress them, and ReadBlob
// decompresses them only when the field it is given asks for compression.
TFieldDefinition BlobField(uint8_t compression_level = 0) {
  TFieldDefinition field;
  field.field_number = 1;
  field.name = "Data";
  field.data_type = kTypeBlob;
  field.compression_level = compression_level;
  return field;
}

// Seeded, so a seed always yields the same bytes; tests pass the change number as the seed so that
// each stored value differs.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(generator());
  return bytes;
}

// Gives compressible input; `text` must not be empty, since the index is taken modulo its size.
std::vector<uint8_t> RepeatedText(std::string_view text, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(text[i % text.size()]);
  return bytes;
}

// 0 when `action` succeeds, kChanged when it reports another owner, else the
// engine error it raised.
uint32_t Outcome(const std::function<bool()>& action) {
  // ReadBlob reports a block of another owner with an empty optional, which the lambdas turn into
  // false and this turns into kChanged; only ETESSILEngineError is caught, so any other exception
  // reaches the test framework.
  try {
    return action() ? 0 : kChanged;
  } catch (const ETESSILEngineError& error) {
    return error.ErrorCode();
  }
}

// A test table that can report, for its next disk reads, that another process
// changed it.
class TChangingTable : public TTestTable {
 public:
  // Each call reports a change while the count lasts and counts it down, so with 1 the first read
  // is refused and the next one goes ahead.
  bool PrepareDiskRead(TDataCursor*) override {
    if (changes_reported == 0) return true;
    --changes_reported;
    return false;
  }
  // Set by a test just before a read, so it applies to the reads that follow.
  int changes_reported = 0;
};

// A BLOB file in a temporary folder, clear or encrypted, that can be closed,
// edited on disk and opened again.
class TBlobTable {
 public:
  // The password is chosen on the owner, and every TBlobFile made later shares that owner, so
  // Create and Open both use the same cipher.
  explicit TBlobTable(uint32_t block_size = kBlockSize, bool encrypted = false)
      : block_size_(block_size) {
    if (encrypted) {
      owner.AddPassword("s3cret");
      owner.UseFirstPassword();
    }
  }
  // Assigning file_ destroys any earlier object, so references it handed out stop being valid.
  TBlobFile& Create() {
    file_ = Make();
    file_->Create();
    return *file_;
  }
  // Writes what the file holds and closes it.
  void Finish() {
    // Buffered blocks go out first and the header after them; file_ is empty afterwards, so Open
    // must come before the next read or write.
    file_->FlushBuffers(false);
    file_->WriteHeader(true);
    file_.reset();
  }
  // Opens the file as it is on disk; what the previous object did not write
  // is dropped.
  TBlobFile& Open() {
    // Header checks run here, so a bad version, signature or block count raises during Open (see
    // HeadersOfAnotherFormatOrAForeignFileDoNotOpen).
    file_ = Make();
    file_->OpenBlobFile();
    return *file_;
  }
  // Overwrites `width` bytes at `offset` of the file on disk.
  void Patch(uint64_t offset, uint32_t value, uint32_t width) {
    // Opening for both input and output keeps the rest of the file, where output alone would
    // truncate it; the value goes out low byte first, so 99 with width 4 writes 0x63 00 00 00, and
    // width may be at most 4.
    std::fstream out(Path(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    for (uint32_t i = 0; i < width; ++i)
      out.put(static_cast<char>(value >> (8 * i)));
  }
  // Reads the current byte from disk and writes it back XORed, so two calls with the same
  // arguments restore the file.
  void FlipBit(uint64_t offset, uint32_t bit) {
    Patch(offset, static_cast<uint8_t>(Bytes()[offset]) ^ (1u << bit), 1);
  }
  // Where block `number` starts; number 0 stands for the file header.
  uint64_t BlockAt(uint32_t number) const {
    // Blocks are numbered from 1 and follow the header back to back: with 64-byte blocks, block 3
    // starts at kFileHeaderSize + 128.
    return number == 0 ? 0 : kFileHeaderSize + uint64_t(number - 1) * block_size_;
  }
  std::string Bytes() const { return folder_.Read("t.blb"); }
  void Write(const std::string& bytes) const { folder_.Write("t.blb", bytes); }

  // Shared by every file object this table makes, so passwords and change reports carry across
  // Create and Open.
  TChangingTable owner;

 private:
  std::string Path() const { return folder_ / "t.blb"; }
  // Every object gets the same path and the table's block size, so Open reads exactly what the
  // object made by Create wrote.
  std::unique_ptr<TBlobFile> Make() {
    auto file = std::make_unique<TBlobFile>(owner, block_size_);
    file->SetFileName(Path());
    return file;
  }

  TTempFolder folder_;
  uint32_t block_size_;
  // The one open file object: Create and Open replace it and Finish empties it.
  std::unique_ptr<TBlobFile> file_;
};

// Little-endian at byte `at`; `at + 4` must not exceed the size of `bytes`.
uint32_t U32(const std::string& bytes, size_t at) {
  return LoadLE<uint32_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

// For both block sizes, clear and enciphered, every size is written at levels 0 and 6; at 64-byte
// blocks the part is 46, so 45, 46 and 47 take one, one and two blocks, and 0 takes none.
TEST(BlobFile, ValuesOfEverySizeRoundTripThroughAReopenedFile) {
  struct TConfig {
    uint32_t block_size;
    bool encrypted;
  };
  for (const TConfig config :
       {TConfig{512, false}, TConfig{64, false}, TConfig{512, true}, TConfig{64, true}}) {
    SCOPED_TRACE(testing::Message()
                 << "block " << config.block_size << ", encrypted " << config.encrypted);
    const size_t part = config.block_size - 18;
    const std::vector<size_t> sizes = {0,    1,     part - 1, part, part + 1, config.block_size,
                                       1000, 50'000};
    struct TStored {
      uint32_t first;
      uint32_t change;
      uint8_t level;
      std::vector<uint8_t> value;
    };
    std::vector<TStored> stored;
    TBlobTable table(config.block_size, config.encrypted);
    TBlobFile& file = table.Create();
    for (uint8_t level : {0, 6}) {
      for (size_t size : sizes) {
        // Change numbers run 1 to 16, so each value has its own owner number, and each read below
        // also checks that the owner matches.
        const uint32_t change = uint32_t(stored.size()) + 1;
        std::vector<uint8_t> value = RandomBytes(size, change);
        const uint32_t first = file.WriteBlob(value, change, BlobField(level), 0);
        EXPECT_EQ(first == 0, size == 0) << size;
        stored.push_back({first, change, level, std::move(value)});
      }
    }
    // Finish then Open, so the reads go to the bytes on disk and not to blocks still held in
    // buffers.
    table.Finish();
    TBlobFile& reopened = table.Open();
    for (const TStored& s : stored) {
      EXPECT_EQ(reopened.ReadBlob(s.first, s.change, BlobField(s.level)), s.value)
          << "size " << s.value.size() << ", level " << int(s.level);
    }
  }
}

// A new value in an empty file starts at block 1 and needs 3 blocks, so the next block number is 4
// and, with nothing freed, the free chain is empty.
TEST(BlobFile, AThousandBytesTakeThreeLinkedBlocks) {
  TBlobTable table;
  const std::vector<uint8_t> value = RandomBytes(1000, 1);
  EXPECT_EQ(table.Create().WriteBlob(value, 7, BlobField(), 0), 1u);
  table.Finish();
  const std::string bytes = table.Bytes();
  ASSERT_EQ(bytes.size(), 512u + 3 * kBlockSize);
  EXPECT_EQ(bytes[8], 6);  // format version
  const TDigest& signature = TDataEngine::Instance().SignatureDigest();
  EXPECT_EQ(bytes.substr(9, 16), std::string(signature.begin(), signature.end()));
  EXPECT_EQ(U32(bytes, kFirstFreeAt), 0u);
  EXPECT_EQ(U32(bytes, kNextBlockNumberAt), 4u);

  struct TExpected {
    uint32_t previous, next, used, total;
  };
  // Links point both ways: block 2 points back to 1 and on to 3; only block 1 holds the total, and
  // the last block uses 1000 - 988 = 12 bytes.
  const TExpected expected[] = {{0, 2, 494, 1000}, {1, 3, 494, 0}, {2, 0, 12, 0}};
  size_t offset = 0;
  for (uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const size_t at = table.BlockAt(n);
    const TExpected& e = expected[n - 1];
    EXPECT_EQ(U32(bytes, at), e.previous);
    EXPECT_EQ(U32(bytes, at + kNextAt), e.next);
    EXPECT_EQ(LoadLE<uint16_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + at + kUsedAt),
              e.used);
    EXPECT_EQ(U32(bytes, at + kOwnerAt), 7u);
    EXPECT_EQ(U32(bytes, at + kTotalAt), e.total);
    // The data part holds the value's next bytes in order, and whatever the value does not use is
    // zeroed.
    EXPECT_EQ(bytes.substr(at + 18, e.used),
              std::string(value.begin() + offset, value.begin() + offset + e.used));
    EXPECT_EQ(bytes.substr(at + 18 + e.used, kDataPart - e.used),
              std::string(kDataPart - e.used, '\0'));
    offset += e.used;
  }
}

TEST(BlobFile, RewritesReuseTheChainAndFreedBlocksAreTakenAgain) {
  TBlobTable table;
  TBlobFile& file = table.Create();
  const TFieldDefinition field = BlobField();
  ASSERT_EQ(file.WriteBlob(RandomBytes(1000, 1), 1, field, 0), 1u);  // blocks 1, 2, 3

  // Shorter: block 1 stays, 2 and 3 go onto the free chain (3 heads it).
  const std::vector<uint8_t> shorter = RandomBytes(100, 2);
  // The last argument is the value's current first block, and 0 means a new value; the rewrite
  // keeps that first block, so references to the value stay the same.
  EXPECT_EQ(file.WriteBlob(shorter, 2, field, 1), 1u);
  // Freed blocks are pushed one at a time in chain order, 2 and then 3, so the block freed last
  // heads the free chain.
  EXPECT_EQ(file.FirstFreeBlock(), 3u);
  EXPECT_EQ(file.NextBlockNumber(), 4u);

  // Another value takes the freed blocks before it appends.
  const std::vector<uint8_t> other = RandomBytes(1000, 3);
  EXPECT_EQ(file.WriteBlob(other, 3, field, 0), 3u);  // blocks 3, 2, 4
  EXPECT_EQ(file.FirstFreeBlock(), 0u);
  EXPECT_EQ(file.NextBlockNumber(), 5u);

  // Longer: block 1 is kept and four blocks are appended.
  const std::vector<uint8_t> longer = RandomBytes(2000, 4);
  // 2000 bytes need 5 blocks, since 4 × 494 = 1976; block 1 is kept and 5 to 8 are appended, which
  // moves the next number to 9.
  EXPECT_EQ(file.WriteBlob(longer, 4, field, 1), 1u);
  EXPECT_EQ(file.NextBlockNumber(), 9u);

  // An empty value has no blocks: its chain is freed.
  EXPECT_EQ(file.WriteBlob({}, 5, field, 3), 0u);
  // The chain 3, 2, 4 is freed in that order, each block pushed onto the head, so 4 leads and the
  // free chain runs 4, 2, 3.
  EXPECT_EQ(file.FirstFreeBlock(), 4u);
  EXPECT_EQ(file.ReadBlob(0, 5, field), std::vector<uint8_t>());

  table.Finish();
  TBlobFile& reopened = table.Open();
  EXPECT_EQ(reopened.ReadBlob(1, 4, field), longer);
  // Block 1 now carries owner 4, so a reference from change 2 reads as replaced, not as the new
  // bytes.
  EXPECT_EQ(reopened.ReadBlob(1, 2, field), std::nullopt);  // an older reference
  const std::vector<uint8_t> again = RandomBytes(1400, 6);
  // 1400 bytes take 3 blocks (988 + 412), which come off the free chain 4, 2, 3, so nothing is
  // appended.
  EXPECT_EQ(reopened.WriteBlob(again, 6, field, 0), 4u);  // blocks 4, 2, 3
  EXPECT_EQ(reopened.NextBlockNumber(), 9u);
  EXPECT_EQ(reopened.ReadBlob(4, 6, field), again);
}

TEST(BlobFile, ACompressedMemoTakesFewBlocksAndReadsBackWhole) {
  TBlobTable table;
  TBlobFile& file = table.Create();
  const TFieldDefinition memo = BlobField(9);
  const std::vector<uint8_t> text = RepeatedText("all work and no play. ", 100'000);
  const uint32_t first = file.WriteBlob(text, 1, memo, 0);
  const size_t stored = CompressBuffer(text, 9).size();
  // The blocks hold the compressed stream, so their count is its size rounded up to whole data
  // parts: a 1000-byte stream would take (1000 + 493) / 494 = 3.
  EXPECT_EQ(file.NextBlockNumber() - 1, (stored + kDataPart - 1) / kDataPart);
  EXPECT_LT(file.NextBlockNumber(), 10u);
  table.Finish();

  // The first block records the compressed size, not the 100,000 bytes of text.
  EXPECT_EQ(U32(table.Bytes(), table.BlockAt(first) + kTotalAt), stored);
  TBlobFile& reopened = table.Open();
  EXPECT_EQ(reopened.ReadBlob(first, 1, memo), text);
  // The same blocks read without decompression are the zlib stream.
  EXPECT_EQ(reopened.ReadBlob(first, 1, BlobField())->size(), stored);
  EXPECT_EQ(reopened.WriteBlob({}, 2, memo, 0), 0u);  // empty stays empty
}

TEST(BlobFile, AnEncryptedFileHoldsNoPlaintext) {
  TBlobTable table(kBlockSize, true);
  const std::vector<uint8_t> text = RepeatedText("Confidential minutes. ", 1200);
  EXPECT_EQ(table.Create().WriteBlob(text, 1, BlobField(), 0), 1u);
  table.Finish();
  std::string bytes = table.Bytes();
  EXPECT_EQ(bytes.find("Confidential"), std::string::npos);
  // The header is one enciphered run as well.
  auto* header = reinterpret_cast<uint8_t*>(bytes.data());
  // Still enciphered on disk, the block-number field does not read as the plain value 4.
  EXPECT_NE(U32(bytes, kNextBlockNumberAt), 4u);
  // Deciphers in place, on the test's copy of the bytes, with the owner's cipher, which is the one
  // the file was written with.
  DecryptBuffer(*table.owner.Cipher(), header, kFileHeaderSize);
  EXPECT_EQ(header[8], 6);
  EXPECT_EQ(LoadLE<uint32_t>(header + kNextBlockNumberAt), 4u);
  EXPECT_EQ(table.Open().ReadBlob(1, 1, BlobField()), text);
}

TEST(BlobFile, AReaderOfAReplacedValueIsToldSoInsteadOfGettingForeignData) {
  TBlobTable table;
  TBlobFile& file = table.Create();
  const TFieldDefinition field = BlobField();
  ASSERT_EQ(file.WriteBlob(RandomBytes(1000, 1), 1, field, 0), 1u);
  // Another record's value takes over the freed blocks.
  file.FreeBlob(1);
  const std::vector<uint8_t> foreign = RandomBytes(1000, 2);
  EXPECT_EQ(file.WriteBlob(foreign, 2, field, 0), 3u);  // blocks 3, 2, 1
  // Block 1 now belongs to change 2, so the old reference gets an empty result instead of the
  // other record's bytes.
  EXPECT_EQ(file.ReadBlob(1, 1, field), std::nullopt);
  EXPECT_EQ(file.ReadBlob(3, 2, field), foreign);
}

// Damage to a file holding value A (1000 bytes, change 7, blocks 1 to 3) and
// value C (change 9, block 4), with blocks 6 and 5 on the free chain.
TEST(BlobFile, DamagedChainsRaiseEngineErrorsAndChangeNothing) {
  // Writes `value` over `width` bytes at offset `at` of block `block`, then gives the expected
  // Outcome of reading, freeing and rewriting the value whose first block is `first`.
  struct TDamage {
    const char* what;
    uint32_t first;  // of the value read, freed and rewritten
    uint32_t block;  // 0: the file header
    uint32_t at;
    uint32_t value;
    uint32_t width;
    uint32_t read, free, rewrite;
  };
  const uint32_t M = TESSIL_MEMOCORRUPT, E = TESSIL_ENDOFBLOB;
  // Reads stop once they hold the stored size, so a bad link in the last block, as in "chain loops
  // after the value", only shows when freeing or rewriting walks the chain; a chain ending at 988
  // of 1000 bytes gives ENDOFBLOB on read, yet frees and rewrites without an error.
  const TDamage cases[] = {
      {"undamaged", 1, 1, kOwnerAt, 7, 4, 0, 0, 0},
      {"first block past the end", 99, 1, kOwnerAt, 7, 4, M, M, M},
      {"next block past the end", 1, 1, kNextAt, 99, 4, M, M, M},
      {"header counts too few blocks", 1, 0, kNextBlockNumberAt, 3, 4, M, M, M},
      {"chain ends early", 1, 2, kNextAt, 0, 4, E, 0, 0},
      {"chain loops back", 1, 2, kNextAt, 1, 4, M, M, M},
      {"chain loops after the value", 1, 3, kNextAt, 2, 4, 0, M, M},
      {"link into another value", 1, 2, kNextAt, 4, 4, kChanged, M, M},
      {"middle block of another owner", 1, 2, kOwnerAt, 8, 4, kChanged, M, M},
      {"used bytes beyond the data part", 1, 2, kUsedAt, kDataPart + 1, 2, M, 0, 0},
      {"used bytes short", 1, 2, kUsedAt, 100, 2, E, 0, 0},
      {"stored size too large", 1, 1, kTotalAt, 0xFFFFFFF0, 4, E, 0, 0},
      {"stored size too small", 1, 1, kTotalAt, 900, 4, M, 0, 0},
      {"free chain head past the end", 1, 0, kFirstFreeAt, 99, 4, M, M, M},
      {"free chain loops on itself", 1, 6, kNextAt, 6, 4, 0, 0, M},
      {"free chain leads into the value", 1, 6, kNextAt, 2, 4, 0, 0, M},
  };
  const TFieldDefinition field = BlobField();
  const std::vector<uint8_t> a = RandomBytes(1000, 1);
  for (const TDamage& c : cases) {
    SCOPED_TRACE(c.what);
    TBlobTable table;
    TBlobFile& file = table.Create();
    // A in blocks 1 to 3 and C in block 4; the change-8 value in blocks 5 and 6 is then freed, so
    // 6 heads the free chain and links on to 5.
    ASSERT_EQ(file.WriteBlob(a, 7, field, 0), 1u);
    ASSERT_EQ(file.WriteBlob(RandomBytes(100, 2), 9, field, 0), 4u);
    ASSERT_EQ(file.WriteBlob(RandomBytes(600, 3), 8, field, 0), 5u);
    file.FreeBlob(5);
    table.Finish();
    // Applied after Finish, so every Open below meets the damage on disk.
    table.Patch(table.BlockAt(c.block) + c.at, c.value, c.width);

    const auto read = [&](TBlobFile& f) {
      std::optional<std::vector<uint8_t>> value = f.ReadBlob(c.first, 7, field);
      if (value.has_value()) {
        EXPECT_EQ(*value, a);
      }
      return value.has_value();
    };
    // Each action opens its own file object, so one action's state in memory is not passed on to
    // the next.
    EXPECT_EQ(Outcome([&] { return read(table.Open()); }), c.read);
    EXPECT_EQ(Outcome([&] { return table.Open().FreeBlob(c.first), true; }), c.free);
    TBlobFile* writer = nullptr;                               // a damaged header does not open
    const std::vector<uint8_t> longer = RandomBytes(2500, 4);  // needs three more blocks
    EXPECT_EQ(Outcome([&] {
                writer = &table.Open();
                return writer->WriteBlob(longer, 10, field, c.first) == c.first;
              }),
              c.rewrite);
    // Only when the value was readable before: reading it through the object whose rewrite failed
    // must still give A, so the failed rewrite left A's chain whole.
    if (c.rewrite != 0 && c.read == 0) {
      EXPECT_EQ(Outcome([&] { return read(*writer); }), 0u) << "the failed rewrite changed A";
    }
  }
}

// Every single bit flipped in a block header, clear or enciphered, gives the
// value, a changed result or a corruption error; never a wrong value.
TEST(BlobFile, BitFlippedBlockHeadersNeverYieldAWrongValue) {
  // Reading may give the value, kChanged or one of the two corruption errors; the test fails on
  // any other code and on any wrong bytes.
  const std::set<uint32_t> allowed = {0, kChanged, TESSIL_MEMOCORRUPT, TESSIL_ENDOFBLOB};
  const TFieldDefinition field = BlobField();
  const std::vector<uint8_t> value = RandomBytes(1000, 1);
  for (bool encrypted : {false, true}) {
    TBlobTable table(kBlockSize, encrypted);
    ASSERT_EQ(table.Create().WriteBlob(value, 7, field, 0), 1u);
    table.Finish();
    // Enciphered, a flip garbles its whole 8-byte cipher block and one bit of
    // the next: only the first two cipher blocks hold nothing but header.
    const uint32_t header_bytes = encrypted ? 16 : 18;
    for (uint32_t block = 1; block <= 3; ++block) {
      // Counts bits, not bytes: `byte / 8` picks the byte and `byte % 8` picks the bit within it.
      for (uint32_t byte = 0; byte < header_bytes * 8; ++byte) {
        const uint64_t at = table.BlockAt(block) + byte / 8;
        table.FlipBit(at, byte % 8);
        const uint32_t read = Outcome([&] {
          std::optional<std::vector<uint8_t>> got = table.Open().ReadBlob(1, 7, field);
          if (got.has_value() && *got != value) ADD_FAILURE() << "wrong value";
          return got.has_value();
        });
        // Freeing may only succeed or report corruption.
        const uint32_t freed = Outcome([&] { return table.Open().FreeBlob(1), true; });
        EXPECT_TRUE(allowed.contains(read) && (freed == 0 || freed == TESSIL_MEMOCORRUPT))
            << "encrypted " << encrypted << ", block " << block << ", bit " << byte << ": read "
            << read << ", free " << freed;
        // Flips the same bit back, so each case starts from the undamaged file.
        table.FlipBit(at, byte % 8);
      }
    }
  }
}

TEST(BlobFile, AReadIsAskedAgainOnceWhenAnotherProcessChangedTheTable) {
  TBlobTable table;
  const std::vector<uint8_t> value = RandomBytes(1000, 1);
  ASSERT_EQ(table.Create().WriteBlob(value, 1, BlobField(), 0), 1u);
  table.Finish();
  TBlobFile& file = table.Open();
  // One reported change is asked again and the second attempt reads the value.
  table.owner.changes_reported = 1;
  EXPECT_EQ(file.ReadBlob(1, 1, BlobField()), value);
  // Two reports in a row use up the single retry, and the read ends in MEMOCORRUPT.
  table.owner.changes_reported = 2;
  EXPECT_EQ(Outcome([&] { return table.Open().ReadBlob(1, 1, BlobField()).has_value(); }),
            TESSIL_MEMOCORRUPT);
}

TEST(BlobFile, ADamagedCompressedValueRaisesTheDecompressionError) {
  TBlobTable table;
  const TFieldDefinition memo = BlobField(9);
  ASSERT_EQ(table.Create().WriteBlob(RepeatedText("abc", 5000), 1, memo, 0), 1u);
  table.Finish();
  // 22 bytes into block 1 is inside the compressed stream and past the block header, so the chain
  // checks pass and the damage only shows when the data is decompressed.
  table.Patch(table.BlockAt(1) + 18 + 4, 0xA5A5A5A5, 4);
  EXPECT_EQ(Outcome([&] { return table.Open().ReadBlob(1, 1, memo).has_value(); }),
            TESSIL_UNCOMPRESS);
}

TEST(BlobFile, BlockSizesTheFileCannotHoldAreRefused) {
  // Each of these block sizes makes Create raise MEMOCORRUPT before anything is written.
  for (uint32_t block_size : {0u, 56u, 100u, 65544u}) {
    TBlobTable table(block_size);
    EXPECT_EQ(Outcome([&] { return table.Create(), true; }), TESSIL_MEMOCORRUPT) << block_size;
  }
}

TEST(BlobFile, HeadersOfAnotherFormatOrAForeignFileDoNotOpen) {
  struct Case {
    const char* what;
    uint64_t at;
    uint32_t value;
    uint32_t width;
    uint16_t code;
  };
  const Case cases[] = {
      {"old version", 8, 5, 1, TESSIL_OLDVERSION},
      {"newer version", 8, 7, 1, TESSIL_BADSIGNATURE},
      {"foreign signature", 12, 0x5A, 1, TESSIL_BADSIGNATURE},
      {"foreign file", 0, 0, 0, TESSIL_BADSIGNATURE},  // a header of 'x': version 120
      {"no block count", kNextBlockNumberAt, 0, 4, TESSIL_MEMOCORRUPT},
      {"free block past the end", kFirstFreeAt, 2, 4, TESSIL_MEMOCORRUPT},
  };
  for (const bool encrypted : {false, true}) {
    for (const Case& c : cases) {
      TBlobTable table(kBlockSize, encrypted);
      // The value gives the file one block, so its next block number is 2, and the free head set
      // to 2 in the last case points past the end.
      table.Create().WriteBlob(RepeatedText("abc", 100), 1, BlobField(), 0);
      table.Finish();
      std::string bytes = table.Bytes();
      auto* header = reinterpret_cast<uint8_t*>(bytes.data());
      // Edits go to the deciphered header and are enciphered again, so the file reads exactly the
      // changed field; with width 0 the header is all 'x' and StoreLEBytes writes nothing.
      if (encrypted) DecryptBuffer(*table.owner.Cipher(), header, kFileHeaderSize);
      if (c.width == 0) std::fill(header, header + kFileHeaderSize, 'x');
      StoreLEBytes(header + c.at, c.value, c.width);
      if (encrypted) EncryptBuffer(*table.owner.Cipher(), header, kFileHeaderSize);
      table.Write(bytes);
      EXPECT_EQ(Outcome([&] { return table.Open(), true; }), c.code)
          << c.what << (encrypted ? " encrypted" : "");
    }
  }
}

// A large value is measured before it is decompressed into one buffer, and
// its start can be read without the rest.
TEST(BlobFile, TheStartOfALargeValueIsReadWithItsSize) {
  TBlobTable table;
  TBlobFile& file = table.Create();
  const TFieldDefinition memo = BlobField(9);
  // 3 << 20 bytes, 3 MiB of text.
  const std::vector<uint8_t> text = RepeatedText("the quick brown fox ", 3 << 20);
  const uint32_t compressed = file.WriteBlob(text, 1, memo, 0);
  const std::vector<uint8_t> noise = RandomBytes(5000, 3);
  const uint32_t plain = file.WriteBlob(noise, 2, BlobField(), 0);
  table.Finish();
  TBlobFile& reopened = table.Open();
  EXPECT_EQ(reopened.ReadBlob(compressed, 1, memo), text);
  const struct {
    uint32_t first;
    uint32_t change;
    TFieldDefinition field;
    const std::vector<uint8_t>& value;
  } cases[] = {{compressed, 1, memo, text}, {plain, 2, BlobField(), noise}};
  for (const auto& c : cases) {
    // `size` is the whole value's length after decompression, while only 16 bytes are returned.
    const std::optional<TValueStart> start = reopened.ReadBlobStart(c.first, c.change, c.field, 16);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->size, c.value.size());
    EXPECT_EQ(start->first_bytes, std::vector(c.value.begin(), c.value.begin() + 16));
    // A change number that does not match gives no start, as it gives no value in ReadBlob.
    EXPECT_FALSE(reopened.ReadBlobStart(c.first, c.change + 1, c.field, 16).has_value());
  }
}

}  // namespace
}  // namespace tessil
