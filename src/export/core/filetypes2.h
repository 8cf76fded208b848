#pragma once
#include "engine/filetypes.h"

// The file-type set of the CSV export: one type, the save dialog's filter.
class FileTypes2 {
public:
    // Builds the CSV type once and registers it; later calls change nothing.
    static void _Initialize();

    static const FileType *CSV(); // nullptr before _Initialize
    static QString All();         // "CSV"
};
