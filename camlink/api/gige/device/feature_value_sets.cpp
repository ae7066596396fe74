/*
 * Answers whether a feature id belongs to one of the named id sets. Each set is a static array of
 * ids, and kRows pairs every FeatureSet value with the begin and end pointers of its array.
 * InFeatureSet finds the row of the asked set and searches its ids linearly. Sets overlap freely:
 * 1070, for instance, is in five of them.
 */
#include "feature_value_sets.h"

#include <algorithm>
#include <iterator>

namespace SQAPI {
namespace {

// Pointers into a constexpr array with static storage, so a row stays valid for the whole program;
// last is one past the final id.
struct FeatureSetRow {
  FeatureSet set;
  const int* first;
  const int* last;
};

constexpr int kAlwaysWritten[] = {1036, 1070, 1072, 1075, 1085, 1086, 1522, 1701, 1702,
                                  1703, 1704, 1729, 1750, 3017, 3019, 3110, 3113, 3114};
constexpr int kSaved[] = {100,  101,  102,  103,  104,  105,  106,  107,  108,  1001, 1002, 1003, 1005,
                          1011, 1012, 1013, 1014, 1018, 1023, 1024, 1025, 1027, 1036, 1037, 1038, 1045,
                          1051, 1052, 1053, 1054, 1061, 1062, 1065, 1066, 1069, 1070, 1072, 1073, 1074,
                          1075, 1077, 1085, 1086, 1087, 1088, 1094, 1520, 1530, 1531, 1532, 1738, 1751,
                          3002, 3003, 3006, 3007, 3009, 3011, 3012, 3015, 3016, 3018, 3019, 3020, 3021};
constexpr int kNotReadBack[] = {1070, 1075, 1750, 4003, 5003, 5007, 5008, 5101, 5102};
constexpr int kNotCached[] = {4003, 5003, 5007, 5008, 5101, 5102};
// Depth, amplitude, 2-D, raw (gray data), dtof.
constexpr int kStreamEnable[] = {3002, 3003, 3011, 3105, 3120};
constexpr int kImageSizeReread[] = {1025, 1027, 1045, 1053, 1070, 1077, 1503, 1736, 1737, 3009, 3016, 3106};
constexpr int kCalibrationReread[] = {1025, 1045, 1062, 1070, 1077, 1520, 3007, 3015, 3016};

// One row per FeatureSet value; a value given no row would make InFeatureSet answer false for
// every id.
constexpr FeatureSetRow kRows[] = {
    {FeatureSet::kAlwaysWritten, std::begin(kAlwaysWritten), std::end(kAlwaysWritten)},
    {FeatureSet::kSaved, std::begin(kSaved), std::end(kSaved)},
    {FeatureSet::kNotReadBack, std::begin(kNotReadBack), std::end(kNotReadBack)},
    {FeatureSet::kNotCached, std::begin(kNotCached), std::end(kNotCached)},
    {FeatureSet::kStreamEnable, std::begin(kStreamEnable), std::end(kStreamEnable)},
    {FeatureSet::kImageSizeReread, std::begin(kImageSizeReread), std::end(kImageSizeReread)},
    {FeatureSet::kCalibrationReread, std::begin(kCalibrationReread), std::end(kCalibrationReread)},
};

}  // namespace

// Example: asked for FeatureSet::kNotCached and 4003, it finds the kNotCached row and 4003 as its
// first id, giving true; the same id asked of kSaved gives false. The cost is linear in the size
// of the set.
bool InFeatureSet(FeatureSet set, int feature_id) {
  for (const FeatureSetRow& row : kRows) {
    // Returns at the first row of the asked set, so only that row is searched.
    if (row.set == set) return std::find(row.first, row.last, feature_id) != row.last;
  }
  return false;
}

}  // namespace SQAPI
