#pragma once

class QObject;

namespace tavelin {

// Deletes the object when the application is about to quit: its event loop
// has ended, but the application still runs. An object that owns a thread
// (a QNetworkAccessManager, a thread pool) must end there: once the
// application object is being destroyed, Qt no longer delivers the events a
// finishing thread uses to delete what lived in it. Without an application,
// or with the object already gone, nothing happens.
void deleteWhenQuitting(QObject *object);

} // namespace tavelin
