#pragma once


class QMainWindow;
class QWidget;

// The start-up chain, from the process entry to the running event loop.

// Makes (or fetches) the main window; it is shown by the chain.
using MakeDefaultView = QMainWindow *(*)();

// Runs the whole chain and the event loop; returns the exit status.
int _Main(int &argc, char **argv, MakeDefaultView makeDefaultView);

// The program's steps once Qt's application object exists: file types, the
// application object with its version data and menu bar, the menu handlers.
void _EarlyStartup();
void _InitFileTypes();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
// Creates and shows the default window, the main window.
void _LateStartup(MakeDefaultView makeDefaultView);

// When the application is about to quit, every tool run still going is
// ended (a photo being written is written to its end), then the main window
// goes, and with it its workers: a batch stops after the photo it writes.
void endWorkWhenQuitting(QWidget *mainWindow);

// SIGTERM, SIGINT and SIGHUP end the program the way the application's
// Closing does, without a question: its work ends as when it quits.
void quitOnSignals();

