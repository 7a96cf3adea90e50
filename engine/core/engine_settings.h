// The settings of the engine with their defaults. The engine component
// validates every value before it lands here.
#pragma once

#include <cstdint>
#include <string>

namespace tessil {

enum class TEngineType { etClient, etServer };

struct TEngineSettings {
  TEngineType engine_type = TEngineType::etClient;
  bool large_file_support = false;
  bool filter_record_counts = true;
  std::string lock_file_name = "tessil.lck";

  int32_t max_table_data_buffer_size = 32768;
  int32_t max_table_data_buffer_count = 8192;
  int32_t max_table_index_buffer_size = 65536;
  int32_t max_table_index_buffer_count = 8192;
  int32_t max_table_blob_buffer_size = 32768;
  int32_t max_table_blob_buffer_count = 8192;

  std::string table_data_extension = ".dat";
  std::string table_index_extension = ".idx";
  std::string table_blob_extension = ".blb";
  std::string table_data_backup_extension = ".dbk";
  std::string table_index_backup_extension = ".ibk";
  std::string table_blob_backup_extension = ".bbk";
  std::string table_data_upgrade_extension = ".dup";
  std::string table_index_upgrade_extension = ".iup";
  std::string table_blob_upgrade_extension = ".bup";
  std::string table_data_temp_extension = ".dat";
  std::string table_index_temp_extension = ".idx";
  std::string table_blob_temp_extension = ".blb";
  // The rollback journal beside a table's files (temporary tables keep none).
  std::string table_journal_extension = ".jnl";

  bool create_temp_tables_in_database = false;
  uint8_t table_filter_index_threshold = 1;
  uint16_t table_read_lock_wait_time = 3;
  uint16_t table_read_lock_retry_count = 32768;
  uint16_t table_write_lock_wait_time = 3;
  uint16_t table_write_lock_retry_count = 32768;
  uint16_t table_trans_lock_wait_time = 3;
  uint16_t table_trans_lock_retry_count = 32768;
  uint16_t table_max_read_lock_count = 100;

  std::string server_name = "VEDUVO";
  std::string server_description = "Database Server";
  std::string server_main_address;
  int32_t server_main_port = 12005;
  int32_t server_main_thread_cache_size = 10;
  std::string server_admin_address;
  int32_t server_admin_port = 12006;
  int32_t server_admin_thread_cache_size = 1;
  bool server_encrypted_only = false;
  // Defaults shared by every engine so that clients and servers meet without
  // configuration; installations are expected to set their own.
  std::string server_encryption_password = "quorbinatex";
  std::string server_config_file_name = "duzaze.scf";
  std::string server_config_password = "quorbinatex";
};

}  // namespace tessil
