#pragma once
// The program's reader for the export. Kept apart so that the export logic
// and its tests link without the real readers.
#include "engine/readers.h"
#include "export/core/csvexport.h"

namespace tavelin {
inline CsvReader programcsvreader()
{
    return [](const QString &path) { return getgpsinfofromfile(path); };
}
} // namespace tavelin
