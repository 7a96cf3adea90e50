// What tessil-dump prints, one function per part of a table.
#pragma once

#include <string>

namespace tessil {

class TBlobFile;
class TDataFile;
class TIndexFile;

// The rollback journal beside `data_path`: whether it is live and what it
// holds.
void PrintJournal(const TDataFile& data, const std::string& data_path);
// The data file's header and its field definitions.
void PrintHeader(const TDataFile& file);
void PrintFields(const TDataFile& file);
// The index definitions.
void PrintIndexDefinitions(const TDataFile& data, const TIndexFile& index);
// Each index's tree: its depth and the pages of every level; with `pages`,
// each page's header and entries as well.
void PrintIndexTrees(TIndexFile& index, bool pages);
// Every record slot with its values; with a BLOB file, each BLOB value's chain
// of blocks and size.
void PrintRecords(TDataFile& data, TBlobFile* blobs);

}  // namespace tessil
