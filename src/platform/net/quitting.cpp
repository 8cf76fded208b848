#include "platform/net/quitting.h"

#include <QCoreApplication>

namespace tavelin {

void deleteWhenQuitting(QObject *object)
{
    if (!object || !QCoreApplication::instance())
        return;
    // The object is the connection's context: deleted sooner, it is never called.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, object, [object] { delete object; });
}

} // namespace tavelin
