// The reserved words of the document language as the editor knows them. The page lists
// them in this order; the tool keeps the same set in tables of its own.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 136> paroleRiservate = {
    "CSC", "VERSION", "END", "STATUS", "HYPOTHESIS", "RATIFIED", "BY", "PURPOSE", "CAPABILITY",
    "AUTONOMOUS", "EVENT", "IN", "OUT", "STATE", "INITIAL", "DEFINE", "UNDECIDED", "GUARANTEE",
    "ASSUME", "DETAILS", "VERBAL", "VERIFY", "JUDGEMENT", "INSPECTION", "SCENARIO", "GIVEN",
    "EXPECT", "ADMITTED", "REJECTED", "COMPOSED", "OF", "TYPE", "ENTITY", "OFFERS", "USES",
    "VARIANT", "IMPORT", "PROFILE", "BINDING", "VERIFICATION", "EXTENSION", "WHILE", "ALWAYS",
    "EVENTUALLY", "WHENEVER", "THEN", "WITHIN", "AT", "ONCE", "REPEAT", "FOREVER", "EVERY", "AND",
    "OR", "NOT", "IMPLIES", "IF", "ELSE", "COUNT", "LAST", "TIME", "SINCE", "PREV", "WITH",
    "ABSENT", "PRESENT", "Record", "NEVER", "AFTER", "BEFORE", "BETWEEN", "UNTIL", "PRECEDES",
    "FOR", "LEAST", "ACCEPTS", "ONLY", "REQUIRES", "ENSURES", "RESOLVES", "CHANGED", "TRANSITION",
    "ON", "WHEN", "FOLLOWS", "ALL", "ABS", "MIN", "MAX", "LOG10", "ROUND", "FLOOR", "CEIL", "KIND",
    "LEVEL", "PARAMS", "FORM", "MEANING", "REDUCES", "TO", "SOURCE", "PATTERN", "SCOPE", "FUNCTION",
    "DECLARATION", "RELATION", "SCENARIO-FORM", "Name", "Type", "Event", "Condition", "Expression",
    "Duration", "Property", "BIND", "AS", "MEANS", "OBSERVES", "RESOLUTION", "USING", "TRANSLATES",
    "REFINED", "REFINES", "FACE", "LINK", "MAP", "REFINEMENT", "VIEW", "true", "false", "requested",
    "accepted", "rejected", "completed", "failed", "_",
};

/// `word` is one of `paroleRiservate`, compared byte for byte ("Record" is, "record" is not).
bool riservata(std::string_view word);
