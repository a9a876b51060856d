// The records two decoders made of one message, compared member by member:
// every member of every record either one makes, as the records' lists of
// members name them (kernel/zr_abi.h, and the table record's in
// devkernel/transport/table_data.h), reserved bytes included.  Texts are compared
// by their content, blobs and stored tables by their bytes, records behind
// pointers and arrays of them by their members in turn, after their counts.
//
// It holds the transport's direct read against its general path, in the
// native tests and in the differential fuzz target; so it needs no test
// framework, only the records.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kernel/zr_abi.h"

namespace records {

// Which members held something (a number other than 0, a text that is not
// empty, a pointer that is not null) in the records walked, by
// "Record.member"; a value record's value also by its type, as
// "QORValueRecord.value as <type>".  A test shows with it that its messages
// reach every member.
using MemberTally = std::map<std::string, int>;

// The first difference between `a` and `b`, as the member's path ("results[2]
// .value[0].key") and the two values; empty when they are the same.  Counts
// out of place (negative, or an array missing behind a count) are reported
// too.  `tally`, when given, counts the members of `a`.
std::string firstDifference(const QORDecodedResponse* a, const QORDecodedResponse* b, MemberTally* tally = nullptr);
std::string firstDifference(const QORDecodedRequest* a, const QORDecodedRequest* b, MemberTally* tally = nullptr);

// Every "Record.member" the lists name for the records of a response and a
// request, reserved bytes left out: what a tally of records that set every
// field of every message holds.
std::vector<std::string> everyMemberName();

}  // namespace records
