// TBitmapBuilder: turns a filter's analysed condition into the bitmap of
// the records that pass it.
//
// Building a node starts from a candidate set (the records an enclosing
// AND, the range or the filters before it leave) and a note whether it is
// restricted: then only its set records need to be looked at. Nodes an
// index answers come from walking their key spans; AND builds its operands
// one into the other's result, so that a condition that must be evaluated
// is evaluated only over the records the cheaper one let through; anything
// of level 0 is evaluated record by record through the scanner.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/cursors/filters/filter.h"
#include "engine/cursors/filters/filter_analysis.h"
#include "engine/cursors/filters/records_bitmap.h"

namespace tessil {

class TEvaluationHost;

// How the builder reaches the table's records; the cursor provides it.
class TRecordScanner {
 public:
  // Whether the live record read into `record` from slot `number` stays.
  using TKeep = std::function<bool(const uint8_t* record, uint32_t number)>;

  virtual ~TRecordScanner() = default;
  // Visits the set records of `bitmap` (every slot, set first, when not
  // `restricted`) in physical order, clearing those that are deleted and
  // those `keep` refuses.
  virtual void Scan(TRecordsBitmap& bitmap, bool restricted, const TKeep& keep) = 0;
};

class TBitmapBuilder {
 public:
  TBitmapBuilder(TFilterAnalysis& analysis, TConditionIndexes& indexes, TRecordScanner& scanner,
                 TEvaluationHost& host, uint32_t locale);

  // Narrows `bitmap`, the candidate set, to the records that pass `filter`.
  void Build(TFilter& filter, TRecordsBitmap& bitmap, bool restricted);
  // The number of records Build would leave of every record when the
  // subtree counts alone tell it (one key span of an index answers the
  // whole condition), read without a leaf page; none otherwise.
  std::optional<uint32_t> CountFromIndexes(const TFilter& filter);

 private:
  void BuildNode(const TFilter& filter, TExpToken& node, TRecordsBitmap& bitmap, bool restricted);
  void BuildConstant(TExpToken& node, TRecordsBitmap& bitmap, bool restricted);
  void BuildAnswer(const TIndexAnswer& answer, TRecordsBitmap& bitmap);
  void BuildOr(const TFilter& filter, TExpToken& node, TRecordsBitmap& bitmap, bool restricted);
  void BuildNot(const TFilter& filter, TExpToken& node, TRecordsBitmap& bitmap, bool restricted);
  void Evaluate(TExpToken& node, TRecordsBitmap& bitmap, bool restricted);
  void RemoveDeleted(TRecordsBitmap& bitmap);

  TFilterAnalysis& analysis_;
  TConditionIndexes& indexes_;
  TRecordScanner& scanner_;
  TEvaluationHost& host_;
  uint32_t locale_;
};

}  // namespace tessil
