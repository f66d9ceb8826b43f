// What the editor sees of a round's items: one JSON array per kind, each item with its verdict
// against the document as it is now. Nothing of it is stored; every run builds it again.
#pragma once

#include <string>
#include <utility>

#include "refine/answer.h"
#include "refine/judge.h"
#include "refine/request.h"

/// The questions, numbered from 1.
std::string questionsJson(const RefineAnswer& answer);
/// The proposals ("p1", ...) and the replacements ("s1", ...), each with its verdict.
std::pair<std::string, std::string> proposalsJson(const RefineSetup& setup,
                                                  const RefineAnswer& answer,
                                                  const Verdicts& verdicts);
/// The interface lines ("i1", ...) with their verdicts; "[]" for an ENTITY.
std::string ifaceJson(const RefineAnswer& answer, const Verdicts& verdicts);
