/*
 * Builds the CSV file type on the first _Initialize call and keeps it in one function-local
 * static, from which CSV() hands out a pointer without giving up ownership.
 */
#include "export/core/filetypes2.h"

#include <memory>

namespace {
std::unique_ptr<FileType> &csvType()
{
    static std::unique_ptr<FileType> type;
    return type;
}
} // namespace

void FileTypes2::_Initialize()
{
    if (csvType())
        return;
    auto t = std::make_unique<FileType>();
    t->Name = QStringLiteral("CSV");
    t->Extensions = QStringLiteral(".csv");
    t->MIMEType = QStringLiteral("text/csv");
    t->UTI = QStringLiteral("public.comma-separated-values-text");
    t->ConformsTo = QStringLiteral("public.data");
    t->Imported = false;
    // Registered before the move, since t is null afterwards.
    filetyperegistry::registerType(*t);
    csvType() = std::move(t);
}

const FileType *FileTypes2::CSV()
{
    return csvType().get();
}

QString FileTypes2::All()
{
    return QStringLiteral("CSV");
}
