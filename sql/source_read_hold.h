// TSourceReadHold: the read locks of a SELECT's source tables, held while
// its candidate rows are produced. Without them every read that misses the
// cache takes the table's read lock, reads the table's headers to see
// whether another process changed it, and gives the lock back: two lock
// calls and two header reads for each row a join looks up by key. Under a
// held lock no other process can write, so reads need neither.
//
// States: made (each table's read bracket begun) -> Renew ... -> destroyed
// (every bracket ended). Renew ends and begins the brackets again, so that
// writers of other processes are kept waiting at most for one stretch of
// rows; a change they made in between is noticed when the brackets begin
// again, as the cursors would notice it themselves.
//
// Tables this process cannot reach as open local tables (a remote folder)
// are not held; their cursors bracket each read as before.
#pragma once

#include <vector>

#include "sql/select_source.h"

namespace tessil {

class TDataDirectory;
class TDataTable;

class TSourceReadHold {
 public:
  // Raises 10225 (TESSIL_READLOCK) when a table's read lock cannot be had
  // within the retries, with nothing held.
  TSourceReadHold(const TSelectSources& sources, TDataDirectory& directory);
  ~TSourceReadHold();
  TSourceReadHold(const TSourceReadHold&) = delete;
  TSourceReadHold& operator=(const TSourceReadHold&) = delete;

  // Lets go of every lock and takes them again; raises as the constructor,
  // then holding nothing.
  void Renew();

 private:
  void BeginAll();
  void EndAll();

  std::vector<TDataTable*> tables_;
  size_t begun_ = 0;
};

}  // namespace tessil
