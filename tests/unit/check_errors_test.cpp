/*
 * Checks how errors are appended, ordered and given their code. Rows go in through addErr, which
 * numbers them in order of arrival, and sortErrors then orders them by line, column, code and that
 * number. The tests read the numbers back to see where each row went.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/errors.h"
#include "check/records.h"

namespace {

// One error to append; its index in the list of rows becomes its ordinal.
struct Raw {
  std::int64_t line;
  std::int64_t column;
  const char* code;
};

// Appends the rows in order, sorts, and answers the insertion ordinals in sorted order.
std::vector<std::int64_t> sortedOrdinals(const std::vector<Raw>& rows) {
  FileResult r;
  // The message is the same for each row, so only position, code and ordinal can decide the order.
  for (const Raw& row : rows) addErr(r, row.line, row.column, row.code, "m");
  sortErrors(r.errors);
  std::vector<std::int64_t> out;
  for (const ErrorInfo& e : r.errors) out.push_back(e.ordinal);
  return out;
}

TEST(ErrorOrder, Table) {
  struct Case {
    const char* what;
    std::vector<Raw> rows;
    std::vector<std::int64_t> order;
  } cases[] = {
      {.what = "code decides on one position",
       .rows = {{3, 4, "E10"}, {3, 4, "E02"}},
       .order = {1, 0}},
      {.what = "same position and code keep insertion",
       .rows = {{3, 4, "E10"}, {3, 4, "E10"}},
       .order = {0, 1}},
      {.what = "a whole block comes before a token of its line",
       .rows = {{5, 7, "E01"}, {5, 0, "E07"}},
       .order = {1, 0}},
      {.what = "line before column", .rows = {{9, 0, "E01"}, {2, 40, "E30"}}, .order = {1, 0}},
      {.what = "the whole document first", .rows = {{1, 0, "E01"}, {0, 0, "E11"}}, .order = {1, 0}},
      {.what = "a prefix code first", .rows = {{1, 1, "E10"}, {1, 1, "E1"}}, .order = {1, 0}},
      {.what = "codes compare as text", .rows = {{1, 1, "E11"}, {1, 1, "E07"}}, .order = {1, 0}},
      {.what = "columns beyond ten thousand",
       .rows = {{1, 10000, "E01"}, {1, 9999, "E01"}, {2, 0, "E01"}},
       .order = {1, 0, 2}},
      {.what = "mixed",
       .rows = {{4, 2, "E25"}, {4, 2, "E03"}, {1, 0, "E07"}, {4, 2, "E03"}, {4, 0, "E10"}},
       .order = {2, 4, 1, 3, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(sortedOrdinals(c.rows), c.order) << c.what;
}

TEST(ErrorOrder, AppendedErrorsCarryTheirOrdinalAndNoIn) {
  FileResult r;
  addErr(r, 2, 1, "E01", "first");
  addErr(r, 1, 1, "E01", "second");
  sortErrors(r.errors);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].message, "second");
  EXPECT_EQ(r.errors[0].ordinal, 1);
  EXPECT_EQ(r.errors[1].ordinal, 0);
  EXPECT_TRUE(r.errors[0].in.empty());
  // lastError goes by place in the list, not by arrival: after sorting it is the error with
  // ordinal 0, appended first.
  lastError(r.errors).in = "A";
  EXPECT_EQ(r.errors[1].in, "A");
}

TEST(ErrorCode, AMessageBringsItsCode) {
  FileResult r;
  // This form of addErr takes no code; the message kind supplies it, and the list fills in the
  // text.
  addErr(r, 4, 9, Msg::nameNotDeclared, {"speed"});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].code, "E24");
  EXPECT_EQ(r.errors[0].message, "name not declared: speed");
  // Raised under two codes by two checks: the caller names the code.
  EXPECT_EQ(errorCode(Msg::paramNotDeclared), "");
  EXPECT_EQ(errorCode(Msg::fileNotFound), "");
}

}  // namespace
