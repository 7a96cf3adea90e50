/*
 * Keeps one process-wide engine component, made on first use, that holds the data engine's
 * settings and callbacks and the list of session components. Instance creates it along with a
 * session named "Default". Acquire takes one more reference, and Release frees the engine when the
 * count reaches zero. A setter may change a setting only while the engine is inactive or loading.
 * SetActive starts or stops the data engine together with its custom function table. Sessions are
 * registered, looked up by name, deactivated and freed through the engine, which also hands out
 * auto session numbers.
 */
#include "components/tessil_engine.h"

#include <algorithm>
#include <utility>

#include "components/engine_function_table.h"
#include "components/tessil_session.h"
#include "consts/component_messages.h"
#include "engine/core/names.h"

namespace tessil {
namespace {

// Instance holds the first reference, so one Acquire succeeds and a second raises
// kEngineComponentExists.
constexpr int kMaxEngineReferences = 2;

// The singleton and its references; guarded by `instance_lock`.
std::mutex instance_lock;
TTESSILEngine* instance = nullptr;
int reference_count = 0;

// Appends ".scf" unless the name already ends in it (compared with SameName): "main" becomes
// "main.scf", "main.scf" stays, "main.cfg" becomes "main.cfg.scf".
std::string WithConfigExtension(const std::string& name) {
  constexpr std::string_view kExtension = ".scf";
  const size_t dot = name.find_last_of('.');
  const bool has_extension =
      dot != std::string::npos && SameName(std::string_view(name).substr(dot), kExtension);
  return has_extension ? name : name + std::string(kExtension);
}

}  // namespace

TTESSILEngine& TTESSILEngine::Instance() {
  {
    std::lock_guard guard(instance_lock);
    // Later calls return the existing engine without taking a reference.
    if (instance != nullptr) return *instance;
    instance = new TTESSILEngine();
    reference_count = 1;
  }
  // Made after instance_lock is released, with the new engine as its owner.
  auto* default_session = new TTESSILSession(instance);
  default_session->SetSessionName("Default");
  return *instance;
}

TTESSILEngine& TTESSILEngine::Acquire() {
  // Instance is called before the lock is taken, because Instance locks the same mutex itself.
  TTESSILEngine& engine = Instance();
  std::lock_guard guard(instance_lock);
  if (reference_count >= kMaxEngineReferences) throw EDatabaseError(kEngineComponentExists);
  ++reference_count;
  return engine;
}

void TTESSILEngine::Release() {
  TTESSILEngine* last = nullptr;
  {
    std::lock_guard guard(instance_lock);
    // Only the drop to zero frees the engine. The pointer is cleared under the lock and the engine
    // is deleted outside it.
    if (instance == nullptr || --reference_count > 0) return;
    last = std::exchange(instance, nullptr);
  }
  delete last;
}

TTESSILEngine::TTESSILEngine() {
  SetName("Engine");
}

TTESSILEngine::~TTESSILEngine() {
  // Stopping deactivates every session before they are freed; then settings, callbacks and
  // signature return to their defaults.
  SetActive(false);
  FreeAllSessions();
  DataEngine().settings = TEngineSettings{};
  DataEngine().callbacks = TEngineCallbacks{};  // they refer to this component
  DataEngine().SetSignature(kDefaultEngineSignature);
}

bool TTESSILEngine::Active() const {
  return DataEngine().Active();
}

void TTESSILEngine::SetActive(bool active) {
  if (Loading()) {
    // While loading, the wanted state is kept and applied later by Loaded.
    streamed_active_ = active;
    return;
  }
  if (active == Active()) return;
  if (active) {
    Start();
  } else {
    Stop();
  }
}

void TTESSILEngine::Loaded() {
  TComponent::Loaded();
  SetActive(streamed_active_);
}

void TTESSILEngine::Start() {
  if (OnStartup) OnStartup(*this);
  // The table is built before the data engine starts and installed only after Start returns. If
  // Start raises, the local table is freed and no registry is left set.
  auto table = std::make_unique<TEngineFunctionTable>(
      functions_, [this](const std::string& name, TParams& params, TVariant& result) {
        if (OnCustomFunction) OnCustomFunction(*this, name, params, result);
      });
  DataEngine().Start();
  function_table_ = std::move(table);
  SetCustomFunctionRegistry(function_table_.get());
}

void TTESSILEngine::Stop() {
  // The reverse of Start: sessions go down before the registry and the data engine.
  DeactivateAllSessions();
  SetCustomFunctionRegistry(nullptr);
  function_table_.reset();
  DataEngine().Stop();
  if (OnShutdown) OnShutdown(*this);
}

void TTESSILEngine::CheckInactive() const {
  // While loading, settings may change even on an active engine.
  if (Active() && !Loading()) throw EDatabaseError(kEngineActive);
}

template <typename T>
void TTESSILEngine::SetSetting(T TEngineSettings::*member, const T& value) {
  // An equal value is accepted on an active engine; only a real change requires the engine to be
  // inactive.
  if (DataEngine().settings.*member == value) return;
  CheckInactive();
  DataEngine().settings.*member = value;
}

void TTESSILEngine::SetExtension(std::string TEngineSettings::*member, const std::string& value) {
  // A leading dot is added when missing: "dat" becomes ".dat".
  SetSetting(member, value.starts_with('.') ? value : "." + value);
}

void TTESSILEngine::SetEngineType(TEngineType value) {
  SetSetting(&TEngineSettings::engine_type, value);
}

void TTESSILEngine::SetEngineSignature(const std::string& value) {
  if (value == EngineSignature()) return;
  CheckInactive();
  DataEngine().SetSignature(value);
}

void TTESSILEngine::SetLargeFileSupport(bool value) {
  SetSetting(&TEngineSettings::large_file_support, value);
}

void TTESSILEngine::SetFilterRecordCounts(bool value) {
  // Skips CheckInactive, so filtering can switch while the engine runs; GetRecordCount reads it on
  // every call.
  DataEngine().settings.filter_record_counts = value;
}

void TTESSILEngine::SetLockFileName(const std::string& value) {
  SetSetting(&TEngineSettings::lock_file_name, value);
}

void TTESSILEngine::SetMaxTableDataBufferSize(int32_t value) {
  // Values below the floor are raised to it: 4096 becomes 8192.
  SetSetting(&TEngineSettings::max_table_data_buffer_size, std::max(value, 8192));
}
void TTESSILEngine::SetMaxTableDataBufferCount(int32_t value) {
  SetSetting(&TEngineSettings::max_table_data_buffer_count, std::max(value, 16));
}
void TTESSILEngine::SetMaxTableIndexBufferSize(int32_t value) {
  SetSetting(&TEngineSettings::max_table_index_buffer_size, std::max(value, 32768));
}
void TTESSILEngine::SetMaxTableIndexBufferCount(int32_t value) {
  SetSetting(&TEngineSettings::max_table_index_buffer_count, std::max(value, 8));
}
void TTESSILEngine::SetMaxTableBlobBufferSize(int32_t value) {
  SetSetting(&TEngineSettings::max_table_blob_buffer_size, std::max(value, 8192));
}
void TTESSILEngine::SetMaxTableBlobBufferCount(int32_t value) {
  SetSetting(&TEngineSettings::max_table_blob_buffer_count, std::max(value, 32));
}

void TTESSILEngine::SetTableDataExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_data_extension, value);
}
void TTESSILEngine::SetTableIndexExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_index_extension, value);
}
void TTESSILEngine::SetTableBlobExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_blob_extension, value);
}
void TTESSILEngine::SetTableDataBackupExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_data_backup_extension, value);
}
void TTESSILEngine::SetTableIndexBackupExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_index_backup_extension, value);
}
void TTESSILEngine::SetTableBlobBackupExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_blob_backup_extension, value);
}
void TTESSILEngine::SetTableDataUpgradeExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_data_upgrade_extension, value);
}
void TTESSILEngine::SetTableIndexUpgradeExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_index_upgrade_extension, value);
}
void TTESSILEngine::SetTableBlobUpgradeExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_blob_upgrade_extension, value);
}
void TTESSILEngine::SetTableDataTempExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_data_temp_extension, value);
}
void TTESSILEngine::SetTableIndexTempExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_index_temp_extension, value);
}
void TTESSILEngine::SetTableBlobTempExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_blob_temp_extension, value);
}
void TTESSILEngine::SetTableJournalExtension(const std::string& value) {
  SetExtension(&TEngineSettings::table_journal_extension, value);
}

void TTESSILEngine::SetCreateTempTablesInDatabase(bool value) {
  SetSetting(&TEngineSettings::create_temp_tables_in_database, value);
}

void TTESSILEngine::SetTableFilterIndexThreshhold(uint8_t value) {
  constexpr uint8_t kMaxThreshold = 100;
  // A value above 100 is replaced by the current threshold, so the call changes nothing.
  if (value > kMaxThreshold) value = Settings().table_filter_index_threshold;
  SetSetting(&TEngineSettings::table_filter_index_threshold, value);
}

void TTESSILEngine::SetTableReadLockWaitTime(uint16_t value) {
  SetSetting(&TEngineSettings::table_read_lock_wait_time, value);
}
void TTESSILEngine::SetTableReadLockRetryCount(uint16_t value) {
  SetSetting(&TEngineSettings::table_read_lock_retry_count, value);
}
void TTESSILEngine::SetTableWriteLockWaitTime(uint16_t value) {
  SetSetting(&TEngineSettings::table_write_lock_wait_time, value);
}
void TTESSILEngine::SetTableWriteLockRetryCount(uint16_t value) {
  SetSetting(&TEngineSettings::table_write_lock_retry_count, value);
}
void TTESSILEngine::SetTableTransLockWaitTime(uint16_t value) {
  SetSetting(&TEngineSettings::table_trans_lock_wait_time, value);
}
void TTESSILEngine::SetTableTransLockRetryCount(uint16_t value) {
  SetSetting(&TEngineSettings::table_trans_lock_retry_count, value);
}
void TTESSILEngine::SetTableMaxReadLockCount(uint16_t value) {
  // Zero is ignored and leaves the current count.
  if (value == 0) return;
  SetSetting(&TEngineSettings::table_max_read_lock_count, value);
}

void TTESSILEngine::SetServerName(const std::string& value) {
  SetSetting(&TEngineSettings::server_name, value);
}
void TTESSILEngine::SetServerDescription(const std::string& value) {
  SetSetting(&TEngineSettings::server_description, value);
}
void TTESSILEngine::SetServerMainAddress(const std::string& value) {
  SetSetting(&TEngineSettings::server_main_address, value);
}
void TTESSILEngine::SetServerMainPort(int32_t value) {
  SetSetting(&TEngineSettings::server_main_port, value);
}
void TTESSILEngine::SetServerMainThreadCacheSize(int32_t value) {
  SetSetting(&TEngineSettings::server_main_thread_cache_size, value);
}
void TTESSILEngine::SetServerAdminAddress(const std::string& value) {
  SetSetting(&TEngineSettings::server_admin_address, value);
}
void TTESSILEngine::SetServerAdminPort(int32_t value) {
  SetSetting(&TEngineSettings::server_admin_port, value);
}
void TTESSILEngine::SetServerAdminThreadCacheSize(int32_t value) {
  SetSetting(&TEngineSettings::server_admin_thread_cache_size, value);
}
void TTESSILEngine::SetServerEncryptedOnly(bool value) {
  SetSetting(&TEngineSettings::server_encrypted_only, value);
}
void TTESSILEngine::SetServerEncryptionPassword(const std::string& value) {
  SetSetting(&TEngineSettings::server_encryption_password, value);
}
void TTESSILEngine::SetServerConfigFileName(const std::string& value) {
  // The ".scf" extension is added by WithConfigExtension before comparing and storing.
  SetSetting(&TEngineSettings::server_config_file_name, WithConfigExtension(value));
}
void TTESSILEngine::SetServerConfigPassword(const std::string& value) {
  SetSetting(&TEngineSettings::server_config_password, value);
}

template <typename Slot, typename Event>
void TTESSILEngine::BindEvent(Slot& slot, Event event) {
  if (!event) {
    slot = nullptr;
    return;
  }
  slot = [this, event = std::move(event)](auto... args) { return event(*this, args...); };
}

void TTESSILEngine::SetOnCryptoInit(TCryptoInitEvent event) {
  BindEvent(DataEngine().callbacks.crypto_init, std::move(event));
}
void TTESSILEngine::SetOnEncryptBlock(TCryptoBlockEvent event) {
  BindEvent(DataEngine().callbacks.encrypt_block, std::move(event));
}
void TTESSILEngine::SetOnDecryptBlock(TCryptoBlockEvent event) {
  BindEvent(DataEngine().callbacks.decrypt_block, std::move(event));
}
void TTESSILEngine::SetOnCryptoReset(TCryptoResetEvent event) {
  BindEvent(DataEngine().callbacks.crypto_reset, std::move(event));
}
void TTESSILEngine::SetOnCompress(TCompressEvent event) {
  BindEvent(DataEngine().callbacks.compress, std::move(event));
}
void TTESSILEngine::SetOnDecompress(TDecompressEvent event) {
  BindEvent(DataEngine().callbacks.decompress, std::move(event));
}

void TTESSILEngine::AddSessionComponent(TTESSILSession* session) {
  std::lock_guard guard(sessions_lock_);
  sessions_.push_back(session);
  // The first session added becomes the default and stays chosen. Once it is removed, later
  // sessions do not take over, and the default is nullptr.
  if (!default_session_chosen_) {
    default_session_chosen_ = true;
    default_session_ = session;
  }
}

void TTESSILEngine::RemoveSessionComponent(TTESSILSession* session) {
  std::lock_guard guard(sessions_lock_);
  std::erase(sessions_, session);
  if (default_session_ == session) default_session_ = nullptr;
}

TTESSILSession* TTESSILEngine::FindSession(const std::string& name) {
  std::lock_guard guard(sessions_lock_);
  // An empty name asks for the default session, which may be nullptr.
  if (name.empty()) return default_session_;
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [&name](TTESSILSession* session) {
    // The first session whose name matches under SameName is returned.
    return SameName(session->SessionName(), name);
  });
  return it == sessions_.end() ? nullptr : *it;
}

TTESSILSession& TTESSILEngine::GetSession(const std::string& name) {
  TTESSILSession* session = FindSession(name);
  if (session == nullptr) throw DatabaseError(kSessionNameInvalid, name);
  return *session;
}

TTESSILSession* TTESSILEngine::DefaultSession() {
  std::lock_guard guard(sessions_lock_);
  return default_session_;
}

void TTESSILEngine::DeactivateAllSessions() {
  std::lock_guard guard(sessions_lock_);
  // The newest sessions are deactivated first.
  for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
    (*it)->SetActive(false);
}

void TTESSILEngine::FreeAllSessions() {
  std::lock_guard guard(sessions_lock_);
  while (!sessions_.empty())
    delete sessions_.back();  // each removes itself
}

int TTESSILEngine::TakeAutoSessionNumber() {
  std::lock_guard guard(auto_numbers_lock_);
  // The lowest free number is reused: with 0 and 2 taken, 1 is given; with none free, the number
  // just past the end is added.
  auto free_slot = std::find(used_auto_numbers_.begin(), used_auto_numbers_.end(), false);
  const auto number = static_cast<int>(free_slot - used_auto_numbers_.begin());
  if (free_slot == used_auto_numbers_.end()) {
    used_auto_numbers_.push_back(true);
  } else {
    *free_slot = true;
  }
  return number;
}

void TTESSILEngine::GiveBackAutoSessionNumber(int number) {
  std::lock_guard guard(auto_numbers_lock_);
  // Numbers outside the table are ignored.
  if (number >= 0 && static_cast<size_t>(number) < used_auto_numbers_.size()) {
    used_auto_numbers_[number] = false;
  }
}

}  // namespace tessil
