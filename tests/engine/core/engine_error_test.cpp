/*
 * Tests the errors the engine raises: message texts built from a code and its arguments, the
 * fields each error carries, the names of codes, the mapping from errno values to engine codes,
 * and the pending operating system code that RecordOSError stores and the next raise consumes.
 * RaiseAndCatch turns every raise into a returned error so tests can inspect it. The last test
 * raises from two threads at once to check that each raise keeps its own arguments and pending
 * code.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

ETESSILEngineError RaiseAndCatch(uint16_t code, const TErrorArgs& args = {}) {
  try {
    TDataEngine::Instance().RaiseError(code, args);
  } catch (const ETESSILEngineError& error) {
    return error;
  }
  // RaiseError is expected to throw every time; reaching here records a failure and returns an
  // empty error so the caller can carry on.
  ADD_FAILURE() << "RaiseError returned";
  return ETESSILEngineError(TErrorContext{});
}

TEST(EngineError, MessageCodeAndTableOfAPasswordError) {
  const ETESSILEngineError error = RaiseAndCatch(TESSIL_NOTSUFFTABLERIGHTS, {.table = "Topic"});
  // TESSIL_NOTSUFFTABLERIGHTS is 10498, so the message starts with that number and the table name
  // appears quoted in the text.
  EXPECT_EQ(error.ErrorCode(), 10498);
  EXPECT_EQ(error.ErrorTable(), "Topic");
  EXPECT_STREQ(error.what(),
               "Engine Error # 10498 Insufficient rights to the table 'Topic', a password is "
               "required");
  EXPECT_EQ(error.OSErrorCode(), 0);
}

TEST(EngineError, SqlParseErrorCarriesDetailLineAndColumn) {
  const ETESSILEngineError error =
      RaiseAndCatch(TESSIL_SQLPARSE, {.detail = "Expected FROM", .line = 2, .column = 7});
  EXPECT_EQ(error.Message(),
            "Engine Error # 11949 SQL parsing error - Expected FROM at line 2, column 7");
  EXPECT_EQ(error.ErrorDetail(), "Expected FROM");
  EXPECT_EQ(error.ErrorLine(), 2u);
  EXPECT_EQ(error.ErrorColumn(), 7u);
}

TEST(EngineError, MessagesFillEveryArgumentInOrder) {
  struct Case {
    uint16_t code;
    TErrorArgs args;
    const char* text;
  };
  // Codes without a text, such as 0, 11284 and 11311, give the unknown-error message and drop
  // their arguments; arguments a message does not use are dropped too, as the TESSIL_OSENOMEM case
  // shows, and a missing table leaves empty quotes.
  const Case cases[] = {
      {0, {}, "An unknown error occurred"},
      {11284, {}, "An unknown error occurred"},
      {11311, {.table = "ignored"}, "An unknown error occurred"},
      {TESSIL_KEYVIOL,
       {.table = "Orders", .index = "ByCustomer"},
       "Duplicate key found in the index 'ByCustomer' of the table 'Orders'"},
      {TESSIL_INVALIDIDXDESC,
       {.table = "T", .field = "F", .index = "I"},
       "Invalid field number 'F' specified in the index 'I' for the table 'T'"},
      {TESSIL_REMOTENOTAUTH,
       {.server = "srv", .user = "bob", .database = "kb"},
       "The user 'bob' is not authorized to perform this operation with the database 'kb' on the "
       "database server at 'srv'"},
      {11303,
       {.server = "srv", .user = "u", .procedure = "p"},
       "The procedure user 'u' does not exist for the database 'p' on the database server at "
       "'srv'"},
      {TESSIL_INVALIDFILTER,
       {.table = "T", .detail = "Bad", .line = 1, .column = 3},
       "Filter error for the table 'T' - Bad at line 1, column 3"},
      {TESSIL_OSENOMEM,
       {.table = "T"},
       "There is insufficient operating system memory available for the current operation"},
      {TESSIL_BADSIGNATURE, {}, "The table or backup file '' is not valid"},
  };
  for (const Case& c : cases) {
    const ETESSILEngineError error = RaiseAndCatch(c.code, c.args);
    EXPECT_EQ(error.Message(), "Engine Error # " + std::to_string(c.code) + " " + c.text)
        << "code " << c.code;
  }
}

TEST(EngineError, UnknownOSErrorShowsTheEngineCodeOfThePendingFailure) {
  TDataEngine& engine = TDataEngine::Instance();
  // EIO records engine code 11047, the unknown operating system error, which the raise then
  // carries as its OS error code and writes into the message.
  engine.RecordOSError(EIO);
  const ETESSILEngineError error = RaiseAndCatch(TESSIL_OSUNKNOWN, {.table = "t.dat"});
  EXPECT_EQ(error.OSErrorCode(), TESSIL_OSUNKNOWN);
  EXPECT_EQ(error.Message(),
            "Engine Error # 11047 An unknown operating system error 11047 occurred with the table "
            "or backup file 't.dat'");
  // The pending code is consumed by the raise.
  EXPECT_EQ(RaiseAndCatch(TESSIL_OSUNKNOWN).OSErrorCode(), 0);
}

TEST(EngineError, SharingConflictIsCarriedAsAccessDenied) {
  // EAGAIN maps to 11013, the same code as EACCES in the errno table below, so the raised error
  // carries access denied.
  TDataEngine::Instance().RecordOSError(EAGAIN);
  const ETESSILEngineError error = RaiseAndCatch(TESSIL_OSEACCES, {.table = "Topic"});
  EXPECT_EQ(error.OSErrorCode(), TESSIL_OSEACCES);
}

TEST(EngineError, LongTextsAreCutWithoutSplittingCharacters) {
  std::string long_name;
  for (int i = 0; i < 200; ++i)
    long_name += "é";  // 400 bytes
  const ETESSILEngineError error = RaiseAndCatch(TESSIL_TABLEEXISTS, {.table = long_name});
  // Each "é" is two bytes, so a cut at 255 bytes would end halfway through one; the name stops at
  // 254 bytes instead.
  EXPECT_EQ(error.ErrorTable().size(), 254u);  // 255 would split a character
  const std::string text = error.Message().substr(std::string("Engine Error # 13060 ").size());
  EXPECT_LE(text.size(), 254u);
  const size_t prefix = std::string("The table '").size();
  // After the 11-byte prefix the cut text consists of whole two-byte characters, so an odd
  // remaining length would mean a character was split.
  EXPECT_EQ((text.size() - prefix) % 2, 0u) << "the cut fell inside a two-byte character";
}

TEST(EngineError, NamesOfCodes) {
  EXPECT_EQ(ErrorName(9729), "TESSIL_KEYVIOL");
  EXPECT_EQ(ErrorName(9217), "TESSIL_READERR");
  EXPECT_EQ(ErrorName(11300), "");
  EXPECT_EQ(ErrorName(12345), "");
}

TEST(EngineError, CodeOfAnyException) {
  EXPECT_EQ(ErrorCodeOf(RaiseAndCatch(TESSIL_KEYVIOL)), TESSIL_KEYVIOL);
  // Exceptions that are not engine errors, EDatabaseError included, all report the unknown
  // operating system error code.
  EXPECT_EQ(ErrorCodeOf(std::runtime_error("foreign")), TESSIL_OSUNKNOWN);
  EXPECT_EQ(ErrorCodeOf(EDatabaseError("component")), TESSIL_OSUNKNOWN);
}

TEST(EngineError, ErrnoMapsToEngineCodes) {
  struct Case {
    int os_error;
    int32_t code;
  };
  const Case cases[] = {
      {ENOENT, 11010}, {ENOTDIR, 11010}, {EMFILE, 11012}, {ENFILE, 11012},
      {EACCES, 11013}, {EPERM, 11013},   {EEXIST, 11013}, {EROFS, 11013},
      {EAGAIN, 11013}, {EBADF, 11014},   {ENOMEM, 11016}, {ENODEV, 11023},
      {ENXIO, 11023},  {EXDEV, 11025},   {EIO, 11047},    {ENOSPC, 11047},
  };
  for (const Case& c : cases) {
    // RecordOSError returns the engine code it records, so each call checks the mapping and leaves
    // a pending code that the raise after the loop consumes.
    EXPECT_EQ(TDataEngine::Instance().RecordOSError(c.os_error), c.code) << "errno " << c.os_error;
  }
  RaiseAndCatch(0);  // consume the pending code
}

TEST(EngineError, ConcurrentRaisesKeepTheirOwnContext) {
  constexpr int kRounds = 2000;
  // The barrier holds both threads until each has arrived, so their rounds overlap.
  std::barrier start(2);
  auto raise_many = [&start](uint16_t code, const char* table, int os_error, uint32_t line) {
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      // The pending code is recorded just before the raise; the second RecordOSError supplies the
      // expected engine code, and the raise of 0 clears it before the next round.
      TDataEngine::Instance().RecordOSError(os_error);
      const ETESSILEngineError error = RaiseAndCatch(code, {.table = table, .line = line});
      const int32_t expected_os = TDataEngine::Instance().RecordOSError(os_error);
      RaiseAndCatch(0);
      ASSERT_EQ(error.ErrorCode(), code);
      ASSERT_EQ(error.ErrorTable(), table);
      ASSERT_EQ(error.ErrorLine(), line);
      // A table, line or OS code belonging to the other thread here would mean context leaked
      // between the two threads.
      ASSERT_EQ(error.OSErrorCode(), expected_os);
    }
  };
  std::thread first(raise_many, TESSIL_READERR, "first", ENOENT, 1);
  std::thread second(raise_many, TESSIL_WRITEERR, "second", EACCES, 2);
  first.join();
  second.join();
}

}  // namespace
}  // namespace tessil
