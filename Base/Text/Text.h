#pragma once

// All text helpers of the kit in one include.
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/Regex.h"
#include "Base/Text/TextError.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
