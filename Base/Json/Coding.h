#pragma once

// Everything a record's JSON coding needs, for its .cpp file: parse, the
// strict readers, enumeration helpers, date forms and the writer.

#include "Base/Json/DateCoding.h"
#include "Base/Json/Enum.h"
#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Value.h"
#include "Base/Json/Writer.h"
