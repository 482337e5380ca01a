#pragma once

// Everything a record's JSON coding needs, for its .cpp file: parse, the
// strict readers, enumeration helpers, date forms and the writer.

#include "VeskKit/Json/DateCoding.h"
#include "VeskKit/Json/Enum.h"
#include "VeskKit/Json/JsonError.h"
#include "VeskKit/Json/Reader.h"
#include "VeskKit/Json/Value.h"
#include "VeskKit/Json/Writer.h"
