// The reserved words of the document language: four tables that together hold the 136
// reserved words (case-sensitive, no word in two tables), and the phase words.
#pragma once

#include <array>
#include <string_view>

// Changing a table means changing its declared length and the total of 136 asserted in words.cpp.
// Too many words fail to compile, but one too few leaves an empty view that is inserted and
// counted like a word.
inline constexpr std::array<std::string_view, 41> Keywords = {
    "CSC", "VERSION", "END", "STATUS", "HYPOTHESIS", "RATIFIED", "BY", "PURPOSE", "CAPABILITY",
    "AUTONOMOUS", "EVENT", "IN", "OUT", "STATE", "INITIAL", "DEFINE", "UNDECIDED", "GUARANTEE",
    "ASSUME", "DETAILS", "VERBAL", "VERIFY", "JUDGEMENT", "INSPECTION", "SCENARIO", "GIVEN",
    "EXPECT", "ADMITTED", "REJECTED", "COMPOSED", "OF", "TYPE", "ENTITY", "OFFERS", "USES",
    "VARIANT", "IMPORT", "PROFILE", "BINDING", "VERIFICATION", "EXTENSION",
};
// Case keeps "Type" and "Event" apart from "TYPE" and "EVENT" in Keywords. "SCENARIO-FORM", at 13
// bytes the longest reserved word, sets the length above which a lookup answers no without
// hashing.
inline constexpr std::array<std::string_view, 82> ReservedLater = {
    "WHILE", "ALWAYS", "EVENTUALLY", "WHENEVER", "THEN", "WITHIN", "AT", "ONCE", "REPEAT",
    "FOREVER", "AND", "OR", "NOT", "IMPLIES", "IF", "ELSE", "COUNT", "LAST", "TIME", "SINCE",
    "PREV", "WITH", "ABSENT", "PRESENT", "REFINED", "REFINES", "NEVER", "AFTER", "BEFORE",
    "BETWEEN", "UNTIL", "PRECEDES", "FOR", "LEAST", "ACCEPTS", "ONLY", "REQUIRES", "ENSURES",
    "RESOLVES", "CHANGED", "TRANSITION", "ON", "WHEN", "FOLLOWS", "ALL", "ABS", "MIN", "MAX",
    "LOG10", "ROUND", "FLOOR", "CEIL", "KIND", "LEVEL", "PARAMS", "FORM", "MEANING", "REDUCES",
    "TO", "SOURCE", "PATTERN", "SCOPE", "FUNCTION", "DECLARATION", "RELATION", "SCENARIO-FORM",
    "Record", "EVERY", "Name", "Type", "Event", "Condition", "Expression", "Duration",
    "Property", "BIND", "AS", "MEANS", "OBSERVES", "RESOLUTION", "USING", "TRANSLATES",
};
inline constexpr std::array<std::string_view, 5> ReservedOut = {
    "FACE", "LINK", "MAP", "REFINEMENT", "VIEW",
};
// "rejected" and "REJECTED" in Keywords are separate entries.
inline constexpr std::array<std::string_view, 8> ReservedLower = {
    "true", "false", "requested", "accepted", "rejected", "completed", "failed", "_",
};
// These repeat words of ReservedLower and so stay out of the lookup table, where a second insert
// would stop the build. A static_assert in words.cpp checks that each is reserved.
inline constexpr std::array<std::string_view, 5> CycleWords = {
    "requested", "accepted", "rejected", "completed", "failed",
};

/// Exact, case-sensitive membership in the four reserved tables (one hash lookup).
bool isReservedWord(std::string_view text);
