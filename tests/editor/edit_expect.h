// Expected texts of the edit tables, written as a change to the fixture's own bytes: the
// lines named here by their exact text, ending included, so that every expectation is
// byte for byte and does not go through the line model under test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edazioni/esito.h"
#include "fixture.h"

namespace edtest {

/// `text` with `added` placed right after the first `anchor` ("" puts it first).
inline std::string insertedAfter(std::string text, std::string_view anchor,
                                 std::string_view added) {
  const std::size_t at = text.find(anchor);
  EXPECT_NE(at, std::string::npos) << "no line " << anchor;
  if (at != std::string::npos) text.insert(at + anchor.size(), added);
  return text;
}

/// `text` without the first occurrence of each of `lines`.
inline std::string without(std::string text, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    const std::size_t at = text.find(l);
    EXPECT_NE(at, std::string::npos) << "no line " << l;
    if (at != std::string::npos) text.erase(at, l.size());
  }
  return text;
}

/// `text` with the first occurrence of each pair's `from` replaced by its `to`, in order.
inline std::string changed(std::string text,
                           const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no text " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

/// Saves `edit` of fixture `folder`/`file` (`f`) over a copy of its folder with the built
/// vorn, exactly as the editor saves: `vorn save FILE --expect FINGERPRINT` with the new
/// text. The tool must take it, the file must then hold the edit's bytes, and the tool must
/// read every line it read before. The tool's report of the new text (null when the edit
/// failed).
inline Json expectSavedAsWritten(std::string_view folder, std::string_view file, const Fixture& f,
                                 const EditResult& edit, const std::string& what) {
  EXPECT_TRUE(edit.ok()) << what << ": " << edit.error;
  EXPECT_NE(edit.text, f.text) << what;
  if (!edit.ok()) return Json();
  Scratch dir;
  copyFixtureFolder(folder, dir);
  const std::string name = std::string(file) + ".csc";
  const Saved saved = saveWithVorn(dir, name, str(f.report, "impronta"), edit.text);
  EXPECT_EQ(saved.run.code, 0) << what << ": " << saved.run.err;
  EXPECT_EQ(saved.bytes, edit.text) << what;
  Json report = checkWithVorn(dir, name);
  EXPECT_EQ(report["rapporto"]["non_riconosciute"], f.report["rapporto"]["non_riconosciute"])
      << what;
  return report;
}

}  // namespace edtest
