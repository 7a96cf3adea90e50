// TTESSILEngine: the published face of the one engine of the process.
//
// It holds the engine settings as properties, validates them and pushes them
// into TDataEngine, starts and stops the engine, and keeps the registry of
// session components and their auto-session numbers. Its Functions
// declare the custom SQL functions, which the engine reads when it starts
// and computes through OnCustomFunction while it runs.
//
// Life cycle: the component layer's start-up (Instance()) creates the
// component with one reference and the session component "Default". A further
// engine component (Acquire(), such as one placed on a form) is the same
// object with one more reference; a third reference is refused. Release()
// gives one back; the last stops the engine and frees every session component.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "components/tessil_functions.h"
#include "engine/core/data_engine.h"
#include "framework/component.h"
#include "framework/params.h"
#include "framework/variant.h"

namespace tessil {

class TEngineFunctionTable;
class TTESSILSession;

class TTESSILEngine : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TTESSILEngine& sender)>;

  static TTESSILEngine& Instance();
  // Raises "An engine component already exists" when two references exist.
  static TTESSILEngine& Acquire();
  static void Release();

  // --- activity --------------------------------------------------------------
  bool Active() const;
  // Starts or stops the engine; while loading only remembered (see Loaded()).
  void SetActive(bool active);

  static constexpr const char* kEngineVersion = "4.24 Build 1";
  std::string EngineVersion() const { return kEngineVersion; }
  void SetEngineVersion(const std::string&) {}  // read-only in effect

  // --- settings: every setter raises "Cannot perform this operation when
  // the engine is active" while the engine runs (except FilterRecordCounts).
  const TEngineSettings& Settings() const { return DataEngine().settings; }
  void SetEngineType(TEngineType value);
  const std::string& EngineSignature() const { return DataEngine().Signature(); }
  void SetEngineSignature(const std::string& value);
  void SetLargeFileSupport(bool value);
  void SetFilterRecordCounts(bool value);
  void SetLockFileName(const std::string& value);
  void SetMaxTableDataBufferSize(int32_t value);    // below 8192 becomes 8192
  void SetMaxTableDataBufferCount(int32_t value);   // below 16 becomes 16
  void SetMaxTableIndexBufferSize(int32_t value);   // below 32768 becomes 32768
  void SetMaxTableIndexBufferCount(int32_t value);  // below 8 becomes 8
  void SetMaxTableBlobBufferSize(int32_t value);    // below 8192 becomes 8192
  void SetMaxTableBlobBufferCount(int32_t value);   // below 32 becomes 32
  // Extensions get a leading "." when they lack one.
  void SetTableDataExtension(const std::string& value);
  void SetTableIndexExtension(const std::string& value);
  void SetTableBlobExtension(const std::string& value);
  void SetTableDataBackupExtension(const std::string& value);
  void SetTableIndexBackupExtension(const std::string& value);
  void SetTableBlobBackupExtension(const std::string& value);
  void SetTableDataUpgradeExtension(const std::string& value);
  void SetTableIndexUpgradeExtension(const std::string& value);
  void SetTableBlobUpgradeExtension(const std::string& value);
  void SetTableDataTempExtension(const std::string& value);
  void SetTableIndexTempExtension(const std::string& value);
  void SetTableBlobTempExtension(const std::string& value);
  // The rollback journal that keeps a table's original bytes while a write
  // is under way (".jnl").
  void SetTableJournalExtension(const std::string& value);
  void SetCreateTempTablesInDatabase(bool value);
  void SetTableFilterIndexThreshhold(uint8_t value);  // above 100 keeps the old value
  void SetTableReadLockWaitTime(uint16_t value);
  void SetTableReadLockRetryCount(uint16_t value);
  void SetTableWriteLockWaitTime(uint16_t value);
  void SetTableWriteLockRetryCount(uint16_t value);
  void SetTableTransLockWaitTime(uint16_t value);
  void SetTableTransLockRetryCount(uint16_t value);
  void SetTableMaxReadLockCount(uint16_t value);  // 0 keeps the old value
  void SetServerName(const std::string& value);
  void SetServerDescription(const std::string& value);
  void SetServerMainAddress(const std::string& value);
  void SetServerMainPort(int32_t value);
  void SetServerMainThreadCacheSize(int32_t value);
  void SetServerAdminAddress(const std::string& value);
  void SetServerAdminPort(int32_t value);
  void SetServerAdminThreadCacheSize(int32_t value);
  void SetServerEncryptedOnly(bool value);
  void SetServerEncryptionPassword(const std::string& value);
  // Names whose extension is not ".scf" (in any letter case) get ".scf".
  void SetServerConfigFileName(const std::string& value);
  void SetServerConfigPassword(const std::string& value);

  // --- custom SQL functions ---------------------------------------------------
  // Changing them requires the engine to be inactive (see TTESSILFunctions).
  // Starting the engine raises the declaration errors of
  // TEngineFunctionTable and then stays inactive.
  TTESSILFunctions& Functions() { return functions_; }
  // Copies `functions`.
  void SetFunctions(const TTESSILFunctions& functions) { functions_.Assign(functions); }

  // --- events ----------------------------------------------------------------
  TNotifyEvent OnStartup;   // before the engine starts
  TNotifyEvent OnShutdown;  // after the engine has stopped

  // Computes a call of a custom function: `params` holds one parameter per
  // argument, `result` arrives unassigned. A result left unassigned or null
  // makes the call NULL; a result that does not convert to the declared
  // type too. What the handler raises reaches the statement or filter
  // being evaluated. Without a handler every call is NULL.
  using TCustomFunctionEvent = std::function<void(
      TTESSILEngine& sender, const std::string& function_name, TParams& params, TVariant& result)>;
  TCustomFunctionEvent OnCustomFunction;

  // Cipher and compression events: an assigned event does the work instead of
  // the built-in Blowfish or zlib; assigning an empty one restores them. Files
  // written one way cannot be read the other way.
  using TCryptoInitEvent =
      std::function<std::vector<uint8_t>(TTESSILEngine& sender, std::span<const uint8_t> key)>;
  using TCryptoBlockEvent =
      std::function<void(TTESSILEngine& sender, std::span<uint8_t> context, TCipherBlock block)>;
  using TCryptoResetEvent = std::function<void(TTESSILEngine& sender, std::span<uint8_t> context)>;
  using TCompressEvent = std::function<std::vector<uint8_t>(
      TTESSILEngine& sender, std::span<const uint8_t> input, uint8_t level)>;
  using TDecompressEvent =
      std::function<std::vector<uint8_t>(TTESSILEngine& sender, std::span<const uint8_t> input)>;
  void SetOnCryptoInit(TCryptoInitEvent event);
  void SetOnEncryptBlock(TCryptoBlockEvent event);
  void SetOnDecryptBlock(TCryptoBlockEvent event);
  void SetOnCryptoReset(TCryptoResetEvent event);
  void SetOnCompress(TCompressEvent event);
  void SetOnDecompress(TDecompressEvent event);

  // --- session components ------------------------------------------------------
  // The first session component ever added becomes the default session.
  void AddSessionComponent(TTESSILSession* session);
  void RemoveSessionComponent(TTESSILSession* session);
  // Case-insensitive; an empty name finds the default session; nullptr when
  // there is no such session.
  TTESSILSession* FindSession(const std::string& name);
  // As FindSession, raising "Session name '%s' is not valid" when not found.
  TTESSILSession& GetSession(const std::string& name);
  TTESSILSession* DefaultSession();
  // Deactivates every session component, last added first.
  void DeactivateAllSessions();
  void FreeAllSessions();

  // The lowest free auto-session number, now marked used; and its return.
  int TakeAutoSessionNumber();
  void GiveBackAutoSessionNumber(int number);

 protected:
  void Loaded() override;

 private:
  TTESSILEngine();
  ~TTESSILEngine() override;

  static TDataEngine& DataEngine() { return TDataEngine::Instance(); }
  void CheckInactive() const;
  template <typename T>
  void SetSetting(T TEngineSettings::*member, const T& value);
  void SetExtension(std::string TEngineSettings::*member, const std::string& value);
  // Points the engine's callback `slot` at `event`, with this engine as the
  // sender; an empty event empties the slot.
  template <typename Slot, typename Event>
  void BindEvent(Slot& slot, Event event);
  void Start();
  void Stop();

  bool streamed_active_ = false;
  TTESSILFunctions functions_;
  // Built at start, installed as the expression registry while active.
  std::unique_ptr<TEngineFunctionTable> function_table_;

  std::recursive_mutex sessions_lock_;
  std::vector<TTESSILSession*> sessions_;
  TTESSILSession* default_session_ = nullptr;
  bool default_session_chosen_ = false;

  std::mutex auto_numbers_lock_;
  std::vector<bool> used_auto_numbers_;
};

}  // namespace tessil
