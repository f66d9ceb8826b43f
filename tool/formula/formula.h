// Everything other units use of the formula checker: environment, results, entry points,
// types and values.
#pragma once

#include "formula/extension.h"
#include "formula/frame.h"
#include "formula/reduction.h"
#include "formula/types.h"
#include "formula/values.h"
