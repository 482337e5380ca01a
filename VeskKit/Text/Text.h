#pragma once

// All text helpers of the kit in one include.
#include "VeskKit/Text/Case.h"
#include "VeskKit/Text/Characters.h"
#include "VeskKit/Text/Normalization.h"
#include "VeskKit/Text/Regex.h"
#include "VeskKit/Text/TextError.h"
#include "VeskKit/Text/Unicode.h"
#include "VeskKit/Text/Whitespace.h"
